/*
 * Test helpers around saving. SaveToString copies the engine's in-memory save into a std::string
 * and frees the engine buffer. WithoutFileId blanks the two hex ID strings so that two saves can
 * be compared byte for byte. CompareGraphs runs graph_compare.py through python3 and returns its
 * combined output. WithCrossReferenceStream and ReadXrefRows work in opposite directions: one
 * turns a classic file's newest table into a Flate stream with W [1 4 2], and the other finds the
 * W of a saved file's last cross-reference stream and inflates its rows.
 */
#include "support/save_support.h"

#include <map>
#include <regex>
#include <stdexcept>

#include <zlib.h>

#include "engine/core/base/context.h"
#include "engine/core/save/save.h"
#include "support/pdf_builder.h"

namespace tavex::test {

std::string SaveToString(EngineDocument* document) {
  uint32_t size = 0;
  // DocSaveToMemory sets size to the length of the buffer it returns. The bytes are copied into
  // text before EngineFree releases them through the document's context.
  uint8_t* bytes = DocSaveToMemory(document, size);
  std::string text(reinterpret_cast<const char*>(bytes), size);
  EngineFree(document->context, bytes);
  return text;
}

std::string WithoutFileId(std::string bytes) {
  // Matches only this exact spacing: two 32-digit lower-case hex strings after "/ID[ ". IDs
  // written any other way are left as they are.
  static const std::regex id("/ID\\[ <[0-9a-f]{32}><[0-9a-f]{32}>\\]");
  return std::regex_replace(bytes, id, "/ID[ <0><0>]");
}

std::string CompareGraphs(const std::string& source, const std::string& output,
                          const std::string& password) {
  // The 2>&1 folds the script's error output into the returned text, so a failing script gives a
  // non-empty result.
  return RunCommand(std::string("/usr/bin/python3 ") + VANTREL_SOURCE_DIR +
                    "/tests/support/graph_compare.py '" + source + "' '" + output + "' '" +
                    password + "' 2>&1");
}

std::string WithCrossReferenceStream(const std::string& classic) {
  // rfind picks the last table, so for an incrementally saved file only the newest table and
  // trailer are used, and everything before that table is treated as the body.
  const size_t tableAt = classic.rfind("\nxref");
  const size_t trailerAt = classic.find("trailer", tableAt);
  const size_t open = classic.find("<<", trailerAt);
  // The trailer's closing >> is taken as the last one before startxref, so dictionaries nested in
  // the trailer stay inside entries.
  const size_t close = classic.rfind(">>", classic.find("startxref", trailerAt));
  std::string entries = classic.substr(open + 2, close - open - 2);
  // Size and Prev are dropped because the stream writes its own Size and the single rebuilt
  // section has no earlier section to point to.
  entries = std::regex_replace(entries, std::regex("/Size \\d+"), "");
  entries = std::regex_replace(entries, std::regex("/Prev \\d+"), "");
  // stoi skips the space after /Root and stops at " 0 R", leaving the catalog's number.
  const int root = std::stoi(entries.substr(entries.find("/Root") + 5));

  // The objects as the file holds them, one block per "N 0 obj".
  std::map<int, std::string> blocks;
  // Matches an object header at the start of the file or of a line. The position of the captured
  // number marks where that object's block begins.
  static const std::regex header("(^|\n)(\\d+) 0 obj");
  const std::string body = classic.substr(0, tableAt + 1);
  std::vector<std::pair<int, size_t>> starts;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), header);
       it != std::sregex_iterator(); ++it) {
    starts.push_back({std::stoi((*it)[2]), it->position(2)});
  }
  int highest = 0;
  for (size_t i = 0; i < starts.size(); ++i) {
    // Each block runs up to the next header, or to the table for the last one, so whatever lies
    // between two objects stays with the earlier one.
    const size_t end = i + 1 < starts.size() ? starts[i + 1].second : body.size();
    blocks[starts[i].first] = body.substr(starts[i].second, end - starts[i].second);
    highest = std::max(highest, starts[i].first);
  }
  if (!blocks.count(root)) throw std::runtime_error("no catalog block");

  // Keeps the file's first two lines exactly as they stand.
  std::string out = classic.substr(0, classic.find("\n", classic.find("\n") + 1) + 1);
  std::map<int, size_t> offsets;
  // The catalog is written first, then the other blocks in ascending number because std::map
  // iterates its keys in sorted order. Each offset is recorded just before its block is appended.
  offsets[root] = out.size();
  out += blocks[root];
  for (const auto& [number, text] : blocks) {
    if (number == root) continue;
    offsets[number] = out.size();
    out += text;
  }
  // The stream takes the next number after the highest one, so objects 1..7 give it 8 and a Size
  // of 9.
  const int xrefNumber = highest + 1;
  const size_t xrefOffset = out.size();
  offsets[xrefNumber] = xrefOffset;
  std::string rows;
  // Each row is 7 bytes, matching W [1 4 2]. Used objects get type 1, a big-endian offset and
  // generation 0, so offset 300 gives 01 00 00 01 2C 00 00. Free numbers get type 0 and generation
  // 1, except object 0, whose generation bytes are FF FF (65535).
  for (int n = 0; n <= xrefNumber; ++n) {
    auto found = offsets.find(n);
    const bool used = found != offsets.end();
    const size_t field2 = used ? found->second : 0;
    rows += static_cast<char>(used ? 1 : 0);
    for (int shift = 24; shift >= 0; shift -= 8) rows += static_cast<char>((field2 >> shift) & 255);
    rows += static_cast<char>(used ? 0 : (n == 0 ? 255 : 0));
    rows += static_cast<char>(used ? 0 : (n == 0 ? 255 : 1));
  }
  // compressBound is large enough for any input. compress lowers size to the real compressed
  // length, and the string is then cut to that length.
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  std::string compressed(size, '\0');
  compress(reinterpret_cast<Bytef*>(compressed.data()), &size,
           reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()));
  compressed.resize(size);
  // The remaining trailer entries follow the stream's own keys unchanged.
  out += std::to_string(xrefNumber) + " 0 obj\n<< /Type /XRef /Size " +
         std::to_string(xrefNumber + 1) + " /W [1 4 2] /Filter /FlateDecode /Length " +
         std::to_string(compressed.size()) + " " + entries + " >>\nstream\n" + compressed +
         "\nendstream\nendobj\nstartxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
  return out;
}

XrefRows ReadXrefRows(const std::string& file) {
  XrefRows result{};
  // The search expects startxref followed by CR LF, and the +11 skips that text to reach the
  // offset.
  const size_t start = std::stoul(file.substr(file.rfind("startxref\r\n") + 11));
  std::smatch match;
  const std::string object = file.substr(start);
  // Only a W whose first width is 1 and that is written with a space after the bracket is
  // accepted. The other two widths are read from the match.
  if (!std::regex_search(object, match, std::regex("/W\\[ 1 (\\d+) (\\d+)\\]"))) {
    throw std::runtime_error("no W in the cross-reference stream");
  }
  result.w[0] = 1;
  result.w[1] = std::stoi(match[1]);
  result.w[2] = std::stoi(match[2]);
  // The +8 skips "stream" and its CR LF. The data ends before the LF that precedes endstream.
  const size_t dataAt = object.find("stream\r\n") + 8;
  const size_t dataEnd = object.find("\nendstream");
  const std::string compressed = object.substr(dataAt, dataEnd - dataAt);
  // Inflates into a 1 MiB buffer. If the output does not fit, uncompress returns an error other
  // than Z_OK and the function throws; otherwise size holds the real length, and rows is cut to
  // it.
  std::string rows(1 << 20, '\0');
  uLongf size = static_cast<uLongf>(rows.size());
  if (uncompress(reinterpret_cast<Bytef*>(rows.data()), &size,
                 reinterpret_cast<const Bytef*>(compressed.data()),
                 static_cast<uLong>(compressed.size())) != Z_OK) {
    throw std::runtime_error("cannot inflate the cross-reference stream");
  }
  rows.resize(size);
  result.rows = rows;
  return result;
}

}  // namespace tavex::test
