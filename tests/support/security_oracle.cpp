/*
 * Helpers for the security tests. QpdfEncryption pipes qpdf's JSON encryption report through a
 * short Python script that prints one summary line. FileKeyHex renders the document's file key as
 * hex. WithDirectTrailerEntry turns a trailer reference into a direct value while keeping every
 * byte offset in the file valid.
 */
#include "support/security_oracle.h"

#include <regex>
#include <stdexcept>

#include "support/pdf_builder.h"

namespace tavex::test {

std::string QpdfEncryption(const std::string& path, const std::string& password) {
  // The script reads qpdf's JSON from stdin and prints the fields of encrypt.parameters in a fixed
  // order.
  const std::string summary =
      "import json, sys\n"
      "p = json.load(sys.stdin)[\"encrypt\"][\"parameters\"]\n"
      "print(\"R=%s V=%s P=%s bits=%s strings=%s streams=%s key=%s\" % (p[\"R\"], p[\"V\"],"
      " p[\"P\"], p[\"bits\"], p[\"stringmethod\"], p[\"streammethod\"], p[\"key\"]))\n";
  // qpdf's own error output is discarded, but Python's is kept, so a failed parse returns its
  // traceback.
  std::string output =
      RunCommand("qpdf --json --json-key=encrypt --show-encryption-key '--password=" + password +
                 "' '" + path + "' 2>/dev/null | python3 -c '" + summary + "' 2>&1");
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

std::string FileKeyHex(const EngineDocument* document) {
  static const char digits[] = "0123456789abcdef";
  const SecurityKeys& keys = document->security.keys;
  std::string hex;
  // Only the first keyLength bytes of fileKey are used. Each becomes two lower-case digits, high
  // nibble first, so 0x3c gives "3c".
  for (int32_t i = 0; i < keys.keyLength; ++i) {
    hex += digits[keys.fileKey[i] >> 4];
    hex += digits[keys.fileKey[i] & 15];
  }
  return hex;
}

std::string WithDirectTrailerEntry(const std::string& file, const std::string& key,
                                   const std::string& text) {
  // The last trailer is the last one in the file: a table's trailer, or the
  // dictionary of the cross-reference stream that ends the file.
  const std::regex entry("/" + key + "\\s+(\\d+)\\s+(\\d+)\\s+R");
  std::smatch match;
  size_t entryAt = std::string::npos, entryLength = 0;
  std::string header;
  // Every match is visited and the last one in the file is kept, along with the "N G obj" header
  // it points to.
  for (auto at = file.cbegin(); std::regex_search(at, file.cend(), match, entry);
       at = match[0].second) {
    entryAt = static_cast<size_t>(match[0].first - file.cbegin());
    entryLength = static_cast<size_t>(match.length(0));
    header = match.str(1) + " " + match.str(2) + " obj";
  }
  if (entryAt == std::string::npos) throw std::runtime_error("no /" + key + " reference");

  std::string out = file;
  size_t objectAt = std::string::npos;
  // Keeps the last "N G obj" that starts a line. This picks the newest copy of the object and
  // skips headers found inside a longer number, such as "15 0 obj" inside "115 0 obj".
  for (size_t at = out.find(header); at != std::string::npos; at = out.find(header, at + 1)) {
    if (at == 0 || out[at - 1] == '\n' || out[at - 1] == '\r') objectAt = at;
  }
  std::string value = text;
  if (objectAt != std::string::npos) {
    const size_t bodyAt = objectAt + header.size();
    const size_t bodyEnd = out.find("endobj", bodyAt);
    if (value.empty()) value = out.substr(bodyAt, bodyEnd - bodyAt);
    std::string null = " null";
    // The null is padded with spaces to the body's length and ends in a newline, so nothing after
    // the object moves.
    null.resize(bodyEnd - bodyAt, ' ');
    null.back() = '\n';
    out.replace(bodyAt, bodyEnd - bodyAt, null);
  }
  if (value.empty()) throw std::runtime_error("no object for /" + key);
  // entryAt is still valid here because the object's replacement kept the same length.
  return out.replace(entryAt, entryLength, "/" + key + " " + value);
}

}  // namespace tavex::test
