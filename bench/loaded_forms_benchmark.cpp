// Loading the field list of a form with 10,000 text fields in 100 groups.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/base/context.h"
#include "engine/core/document/document.h"
#include "engine/forms/loaded/loaded_forms.h"

namespace {

// A classic file: catalog, pages, AcroForm, 100 parents with 100 kids each.
std::string FormWithFields(int groups, int perGroup) {
  std::string file = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  auto add = [&](const std::string& body) {
    offsets.push_back(file.size());
    file += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  // Objects 1 to 4 are the catalog, page tree, page and AcroForm, so add numbers the first group
  // 5. Each group then takes perGroup + 1 numbers, its parent followed by its kids: for group 1
  // that is 5 + 1 × 101 = 106, with kids 107 to 206.
  const int firstGroup = 5;
  std::string fields = "[";
  // The Fields array names the object numbers before the objects exist, so these numbers hold only
  // while the add calls below keep the same order.
  for (int g = 0; g < groups; ++g) fields += std::to_string(firstGroup + g * (perGroup + 1)) + " 0 R ";
  fields += "]";
  add("<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>");
  add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  add("<< /Fields " + fields + " >>");
  for (int g = 0; g < groups; ++g) {
    const int parent = firstGroup + g * (perGroup + 1);
    std::string kids = "[";
    for (int k = 0; k < perGroup; ++k) kids += std::to_string(parent + 1 + k) + " 0 R ";
    add("<< /T (group" + std::to_string(g) + ") /FT /Tx /Kids " + kids + "] >>");
    for (int k = 0; k < perGroup; ++k) {
      add("<< /T (field" + std::to_string(k) + ") /Parent " + std::to_string(parent) + " 0 R /V (value" +
          std::to_string(k) + ") >>");
    }
  }
  const size_t xref = file.size();
  file += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (size_t offset : offsets) {
    // Each entry is exactly 20 bytes: a zero-padded 10-digit offset, generation 00000, "n", a
    // space and a newline.
    std::snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
    file += line;
  }
  file += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  return file;
}

void BM_LoadTenThousandFields(benchmark::State& state) {
  // The file is built outside the timing: 100 × 100 gives 10,000 kid fields and 4 + 100 × 101 =
  // 10,104 objects.
  const std::string file = FormWithFields(100, 100);
  tavex::EngineContext* context = tavex::CreateEngineContext();
  for (auto _ : state) {
    tavex::EngineDocument* document =
        tavex::DocOpenMemory(context, file.data(), static_cast<uint32_t>(file.size()));
    // Each iteration opens, counts and frees the document, and DoNotOptimize keeps the count from
    // being discarded.
    benchmark::DoNotOptimize(tavex::AcroFormGetFieldCount(document));
    tavex::DocFree(document);
  }
  tavex::DestroyEngineContext(context);
}
BENCHMARK(BM_LoadTenThousandFields)->Unit(benchmark::kMillisecond);

}  // namespace
