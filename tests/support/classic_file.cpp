#include "support/classic_file.h"

#include <cstdio>
#include <vector>

#include "support/document_fixture.h"

namespace tavex::test {
namespace {

std::string Reference(const CosObject* object) {
  return std::to_string(object->number) + " " + std::to_string(object->generation) + " R";
}

}  // namespace

std::string WriteClassicFile(EngineDocument* document) {
  std::string out = "%PDF-1." + std::to_string(document->minorVersion) + "\n%\xe2\xe3\xcf\xd3\n";
  std::vector<size_t> offsets(document->xrefCount, 0);
  for (uint32_t number = 1; number < document->xrefCount; ++number) {
    if (document->xrefTable[number].state == kXrefFree) continue;
    CosObject* object = CosLoadIndirect(document, number);
    if (object == CosGetNull(document)) continue;
    offsets[number] = out.size();
    out += std::to_string(number) + " " + std::to_string(object->generation) + " obj\n" +
           WrittenText(object) + "\nendobj\n";
  }
  const size_t table = out.size();
  out += "xref\n0 " + std::to_string(document->xrefCount) + "\n0000000000 65535 f \n";
  for (uint32_t number = 1; number < document->xrefCount; ++number) {
    char row[32];
    if (offsets[number] == 0) {
      std::snprintf(row, sizeof row, "0000000000 00001 f \n");
    } else {
      std::snprintf(row, sizeof row, "%010zu %05u n \n", offsets[number],
                    unsigned{document->xrefTable[number].generation});
    }
    out += row;
  }
  out += "trailer\n<< /Size " + std::to_string(document->xrefCount) + " /Root " +
         Reference(document->root);
  if (document->info->kind == kCosDict && document->info->indirect) {
    out += " /Info " + Reference(document->info);
  }
  out += " >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
  return out;
}

}  // namespace tavex::test
