// Cross-reference sections with sparse object numbers, which are read and
// saved, and hostile ones, which are refused or read without the table
// growing with what they claim.
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/core/document/document.h"
#include "engine/core/document/page_list.h"
#include "engine/core/document/pages.h"
#include "engine/core/filters/stream_decode.h"
#include "engine/core/objects/xref.h"
#include "engine/core/save/save.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"
#include "support/save_support.h"

namespace tavex {
namespace {

using test::PdfObject;
using test::RaisedBy;
using test::RunCommand;

// A file's objects and the offset of each, with the cross-reference data
// written so that only the numbers present have rows.
struct SparseFile {
  std::string bytes = "%PDF-1.5\n%\xe2\xe3\xcf\xd3\n";
  std::map<int, size_t> offsets;

  void Add(const std::vector<PdfObject>& objects) {
    for (const PdfObject& object : objects) {
      offsets[object.number] = bytes.size();
      bytes += std::to_string(object.number) + " 0 obj\n" + object.body + "\nendobj\n";
    }
  }

  // A classic section with one subsection per run of numbers, for the given
  // numbers (entry 0 always).
  void AddTable(const std::vector<int>& numbers, const std::string& trailer) {
    const size_t at = bytes.size();
    bytes += "xref\n0 1\n0000000000 65535 f \n";
    for (int number : numbers) {
      char row[32];
      std::snprintf(row, sizeof row, "%010zu 00000 n \n", offsets.at(number));
      bytes += std::to_string(number) + " 1\n" + row;
    }
    bytes += "trailer\n<< " + trailer + " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
  }

  // A cross-reference stream (W [1 4 2], unfiltered) numbered self, with an
  // Index pair per number.
  void AddStream(const std::vector<int>& numbers, int self, const std::string& entries) {
    std::string index;
    std::string rows;
    auto row = [&](int number, size_t offset) {
      index += std::to_string(number) + " 1 ";
      const char bytes[7] = {1,
                             static_cast<char>(offset >> 24),
                             static_cast<char>(offset >> 16),
                             static_cast<char>(offset >> 8),
                             static_cast<char>(offset),
                             0,
                             0};
      rows.append(bytes, 7);
    };
    for (int number : numbers) row(number, offsets.at(number));
    const size_t at = bytes.size();
    row(self, at);
    bytes += std::to_string(self) + " 0 obj\n" +
             test::StreamBody("/Type /XRef /W [1 4 2] /Index [" + index + "] " + entries, rows) +
             "\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
  }

  size_t StartXref() const {
    const size_t at = bytes.rfind("startxref\n") + 10;
    return std::stoul(bytes.substr(at));
  }
};

const std::vector<PdfObject> kSparseObjects = {
    {1, "<< /Type /Catalog /Pages 5000 0 R >>"},
    {5000, "<< /Type /Pages /Kids [156341 0 R] /Count 1 >>"},
    {156341,
     "<< /Type /Page /Parent 5000 0 R /MediaBox [0 0 300 200] /Contents 90001 0 R"
     " /Resources << /Font << /F1 7 0 R >> >> >>"},
    {7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
    {90001, test::StreamBody("", "BT /F1 24 Tf 20 100 Td (Sparse numbers) Tj ET")},
    {3, "<< /Producer (Sparse) >>"},
};

std::vector<int> Numbers(const std::vector<PdfObject>& objects) {
  std::vector<int> numbers;
  for (const PdfObject& object : objects) numbers.push_back(object.number);
  return numbers;
}

std::string SparseClassic() {
  SparseFile file;
  file.Add(kSparseObjects);
  file.AddTable(Numbers(kSparseObjects), "/Size 156342 /Root 1 0 R /Info 3 0 R");
  return file.bytes;
}

std::string SparseStream() {
  SparseFile file;
  file.Add(kSparseObjects);
  file.AddStream(Numbers(kSparseObjects), 200000, "/Size 200001 /Root 1 0 R /Info 3 0 R");
  return file.bytes;
}

// A small file updated once: the update replaces the page, whose new
// content gets a number far past the rest.
std::string SparseUpdate() {
  SparseFile file;
  const std::vector<PdfObject> base = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R >>"},
      {4, test::StreamBody("", "0 0 m 10 10 l S")},
      {5, "<< /Producer (Sparse) >>"},
  };
  file.Add(base);
  file.AddTable(Numbers(base), "/Size 6 /Root 1 0 R /Info 5 0 R");
  const std::string prev = std::to_string(file.StartXref());
  const std::vector<PdfObject> update = {
      {3,
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 9000 0 R"
       " /Resources << /Font << /F1 8000 0 R >> >> >>"},
      {8000, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {9000, test::StreamBody("", "BT /F1 24 Tf 20 100 Td (Sparse numbers) Tj ET")},
  };
  file.Add(update);
  file.AddTable(Numbers(update), "/Size 9001 /Root 1 0 R /Info 5 0 R /Prev " + prev);
  return file.bytes;
}

class XrefReaderTest : public test::EngineTest {
 protected:
  test::ScratchDir scratch;
};

// Object numbers far past the file's length are numbers like any other: the
// file opens, its page shows its text, a new object is numbered past the
// highest in use, and every writer saves a copy that qpdf checks without a
// warning and Poppler reads the same text from; the classic writer
// numbers the objects from 1 again.
TEST_F(XrefReaderTest, SparseNumbersAreReadAndSaved) {
  const struct {
    const char* name;
    std::string bytes;
    uint32_t highest;
  } sources[] = {
      {"classic table", SparseClassic(), 156341},
      {"cross-reference stream", SparseStream(), 156341},
      {"incremental update", SparseUpdate(), 9000},
  };
  for (const auto& source : sources) {
    SCOPED_TRACE(source.name);
    ASSERT_LT(source.bytes.size(), 2000u);
    const std::string path = test::WriteFixture(scratch.path(), "source.pdf", source.bytes);
    EXPECT_NE(RunCommand("pdftotext '" + path + "' -").find("Sparse numbers"), std::string::npos);

    EngineDocument* document =
        DocOpenMemory(context, source.bytes.data(), static_cast<uint32_t>(source.bytes.size()));
    EXPECT_EQ(DocGetPageCount(document), 1u);
    EXPECT_NE(CosLoadIndirect(document, source.highest)->kind, kCosNull);
    CosObject* added = CosNewDict(document, 1, 0);
    EXPECT_GT(added->number, source.highest);
    XrefDeleteEntry(document, added->number);
    DocFree(document);

    for (const test::Writer& writer : test::kWriters) {
      SCOPED_TRACE(writer.name);
      document = DocOpenMemory(context, source.bytes.data(),
                               static_cast<uint32_t>(source.bytes.size()));
      document->saveLinearized = writer.linearized;
      DocSetObjectStreams(document, writer.objectStreams);
      const std::string saved = test::SaveToString(document);
      DocFree(document);
      const std::string out = test::WriteFixture(scratch.path(), "saved.pdf", saved);
      int status = -1;
      const std::string check = RunCommand("qpdf --check '" + out + "' 2>&1", &status);
      EXPECT_EQ(status, 0) << check;
      EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
      EXPECT_EQ(test::CompareGraphs(path, out), "");
      EXPECT_NE(RunCommand("pdftotext '" + out + "' -").find("Sparse numbers"),
                std::string::npos);
      if (!writer.linearized && !writer.objectStreams) {
        const size_t size = saved.rfind("/Size ");
        ASSERT_NE(size, std::string::npos);
        EXPECT_LT(std::atoi(saved.c_str() + size + 6), 10);
      }
    }
  }
}

// An allocator that refuses any single block larger than 4 MB: a table
// grown to a claimed count would need far more.
void* CappedAllocate(size_t size) { return size > (4u << 20) ? nullptr : std::malloc(size); }
void* CappedReallocate(void* pointer, size_t size) {
  return size > (4u << 20) ? nullptr : std::realloc(pointer, size);
}
void CappedFree(void* pointer) { std::free(pointer); }

// Counts that a table or a cross-reference stream claims, without the rows
// to back them, never grow the table: each file is refused with its own
// code, or opens with a table as large as its rows, never with "Not Enough
// Memory" from the capped allocator.
TEST(XrefReaderLimits, ClaimedCountsDoNotGrowTheTable) {
  SparseFile plain;
  const std::vector<PdfObject> objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                          {2, "<< /Type /Pages /Kids [] /Count 0 >>"}};
  plain.Add(objects);
  auto classic = [&](const std::string& table, const std::string& trailer) {
    SparseFile file = plain;
    const size_t at = file.bytes.size();
    char row1[32], row2[32];
    std::snprintf(row1, sizeof row1, "%010zu 00000 n \n", file.offsets[1]);
    std::snprintf(row2, sizeof row2, "%010zu 00000 n \n", file.offsets[2]);
    std::string text = table;
    for (const auto& [mark, row] : {std::pair{"{1}", row1}, std::pair{"{2}", row2}}) {
      for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
        text.replace(at, 3, row);
      }
    }
    file.bytes += "xref\n" + text + "trailer\n<< /Root 1 0 R " + trailer +
                  " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    return file.bytes;
  };
  auto stream = [&](const std::string& entries, const std::string& rowsData) {
    SparseFile file = plain;
    const size_t at = file.bytes.size();
    file.bytes += "3 0 obj\n" + test::StreamBody("/Type /XRef /Root 1 0 R " + entries, rowsData) +
                  "\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    return file.bytes;
  };
  // Rows for objects 0 to 2 (W [1 4 1]).
  std::string threeRows(6, '\0');
  for (int number : {1, 2}) {
    const size_t offset = plain.offsets[number];
    const char row[6] = {1, 0, 0, static_cast<char>(offset >> 8), static_cast<char>(offset), 0};
    threeRows.append(row, 6);
  }

  const struct {
    const char* name;
    std::string bytes;
    ErrorCode code;
    uint32_t tableAtMost;
  } cases[] = {
      {"rows as given", classic("0 1\n0000000000 65535 f \n1 2\n{1}{2}", "/Size 3"), 0, 3},
      {"Size at the format's limit", classic("0 1\n0000000000 65535 f \n1 2\n{1}{2}",
                                             "/Size 8388607"), 0, 3},
      {"Size past 32 bits", classic("0 1\n0000000000 65535 f \n1 2\n{1}{2}",
                                    "/Size 99999999999"), 0, 3},
      {"subsection of 8000000 with two rows",
       classic("0 1\n0000000000 65535 f \n1 8000000\n{1}{2}", "/Size 3"), 0x10016, 0},
      {"subsection past the format's limit",
       classic("0 1\n0000000000 65535 f \n1 2\n{1}{2}8388608 1\n{1}", "/Size 3"), 0x10016, 0},
      {"one row near the format's limit in a small file",
       classic("0 1\n0000000000 65535 f \n1 2\n{1}{2}8388600 1\n{1}", "/Size 3"), 0x10016, 0},
      {"subsection start past 32 bits",
       classic("0 1\n0000000000 65535 f \n1 2\n{1}{2}99999999999 1\n{1}", "/Size 3"), 0x10016, 0},
      {"offset past 32 bits",
       classic("0 1\n0000000000 65535 f \n1 2\n{1}99999999999 00000 n \n", "/Size 3"), 0x10016,
       0},
      {"stream Size at the format's limit",
       stream("/Size 8388607 /W [1 4 1] /Index [0 3]", threeRows), 0, 3},
      {"stream Index claiming every number",
       stream("/Size 8388607 /W [1 4 1] /Index [0 8388607]", threeRows), 0x10018, 0},
      {"stream Size claiming every number", stream("/Size 8388607 /W [1 4 1]", threeRows),
       0x10018, 0},
      {"stream rows of no bytes", stream("/Size 3 /W [0 0 0] /Index [0 8388607]", ""), 0x10018,
       0},
      {"stream Index past the format's limit",
       stream("/Size 3 /W [1 4 1] /Index [0 2 8388608 1]", threeRows), 0x10016, 0},
      {"stream row near the format's limit in a small file",
       stream("/Size 3 /W [1 4 1] /Index [0 2 8388600 1]", threeRows), 0x10016, 0},
      {"stream Index past 32 bits",
       stream("/Size 3 /W [1 4 1] /Index [0 2 99999999999 1]", threeRows), 0x10011, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineContext* context =
        CreateEngineContextEx(CappedAllocate, CappedReallocate, CappedFree, nullptr, nullptr);
    uint32_t table = 0;
    const ErrorCode code = RaisedBy(context, [&] {
      EngineDocument* document =
          DocOpenMemory(context, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
      table = document->xrefCount;
      DocFree(document);
    });
    EXPECT_EQ(code, c.code) << std::hex << code;
    EXPECT_LE(table, c.tableAtMost);
    DestroyEngineContext(context);
  }
}

}  // namespace
}  // namespace tavex
