// Parsing every object of a stamped copy, as the read-back check does: a
// classic file of 20,000 small form streams and the pages that use them,
// the shape of a large score's copy, built in memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/base/context.h"
#include "engine/core/document/document.h"

namespace {

using namespace tavex;

constexpr uint32_t kForms = 20000;
constexpr uint32_t kFormsPerPage = 60;

std::string MakeCopy() {
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  auto object = [&](const std::string& body) {
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj" + body + "\nendobj\n";
  };
  // Integer division gives 20000 / 60 = 333 pages, so pages refer to 19,980 forms and the last 20
  // form objects are not used by any page.
  const uint32_t pages = kForms / kFormsPerPage;
  const uint32_t firstPage = 3;
  // Numbering follows the object calls: 1 is the catalog, 2 the page tree, 3 to 335 the pages and
  // 336 onward the forms.
  const uint32_t firstForm = firstPage + pages;
  object("<</Type/Catalog/Pages 2 0 R>>");
  std::string kids;
  for (uint32_t page = 0; page < pages; ++page) {
    kids += " " + std::to_string(firstPage + page) + " 0 R";
  }
  object("<</Type/Pages/Count " + std::to_string(pages) + "/Kids[" + kids + "]>>");
  for (uint32_t page = 0; page < pages; ++page) {
    std::string forms;
    for (uint32_t form = 0; form < kFormsPerPage; ++form) {
      // Form number form of page number page is firstForm + page × 60 + form; for page 1 and form
      // 0 that is 336 + 60 = 396.
      forms += "/N" + std::to_string(form) + " " +
               std::to_string(firstForm + page * kFormsPerPage + form) + " 0 R";
    }
    object("<</Type/Page/Parent 2 0 R/MediaBox[ 0 0 595 842]/Resources<</XObject<<" + forms +
           ">>>>>>");
  }
  for (uint32_t form = 0; form < kForms; ++form) {
    // Length 27 is the exact byte count of the drawing operators between the CRLF after "stream"
    // and the newline before "endstream".
    object("<</Type/XObject/Subtype/Form/BBox[ 0 0 5 5]/Length 27>>stream\r\n"
           "0 0 m 2 1 3 3 1 4 c 0 2 l f\nendstream");
  }
  const size_t table = out.size();
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    std::string digits = std::to_string(offset);
    // The offset is padded to 10 digits by hand, so each cross-reference entry is 20 bytes.
    out += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
  }
  out += "trailer\n<</Size " + std::to_string(offsets.size() + 1) +
         "/Root 1 0 R>>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
  return out;
}

void BM_ParseAllObjects(benchmark::State& state) {
  const std::string copy = MakeCopy();
  EngineContext* context = CreateEngineContext();
  for (auto _ : state) {
    EngineDocument* document =
        DocOpenMemory(context, copy.data(), static_cast<uint32_t>(copy.size()));
    DocParseAllObjects(document);
    DocFree(document);
  }
  // One item is one form object, so items per second compare across file sizes.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kForms);
  DestroyEngineContext(context);
}

BENCHMARK(BM_ParseAllObjects)->Unit(benchmark::kMillisecond);

}  // namespace
