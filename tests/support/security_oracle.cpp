#include "support/security_oracle.h"

#include "support/pdf_builder.h"

namespace tavex::test {

std::string QpdfEncryption(const std::string& path, const std::string& password) {
  const std::string summary =
      "import json, sys\n"
      "p = json.load(sys.stdin)[\"encrypt\"][\"parameters\"]\n"
      "print(\"R=%s V=%s P=%s bits=%s strings=%s streams=%s key=%s\" % (p[\"R\"], p[\"V\"],"
      " p[\"P\"], p[\"bits\"], p[\"stringmethod\"], p[\"streammethod\"], p[\"key\"]))\n";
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
  for (int32_t i = 0; i < keys.keyLength; ++i) {
    hex += digits[keys.fileKey[i] >> 4];
    hex += digits[keys.fileKey[i] & 15];
  }
  return hex;
}

}  // namespace tavex::test
