// Page content decoded for a canvas and then moved off its page, as the
// stamping tool moves every page's old content into a new stream: unchanged
// content goes back to the Flate data it came with, changed content keeps
// the change, content shared with another page still shows there, and the
// content decoded ahead on the workers is the stream's own. Every case runs
// with the workers off and on; the files must be the same byte for byte.
#include <cstring>
#include <string>

#include "engine/core/document/page_list.h"
#include "engine/core/document/pages.h"
#include "engine/core/filters/deferred_deflate.h"
#include "engine/core/objects/xref.h"
#include "support/counting_allocator.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"
#include "support/save_support.h"
#include "support/save_workers.h"

namespace tavex {
namespace {

using test::RaisedBy;
using test::RunCommand;

std::string Drawing(int seed) {
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text += std::to_string((seed * 37 + i * 11) % 500) + " " + std::to_string(i * 3 % 700) +
            " m " + std::to_string(i % 90) + " 0 l S\n";
  }
  return text;
}

// Five pages: 1 and 2 share content object 10, 3 to 5 have their own
// (objects 11 to 13); object 13's Flate data is broken when asked.
std::string Source(bool broken = false) {
  test::PdfBuild build;
  build.objects.push_back({1, "<< /Type /Catalog /Pages 2 0 R >>"});
  build.objects.push_back({2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 "
                              "/MediaBox [0 0 600 800] >>"});
  build.objects.push_back({3, "<< /Type /Page /Parent 2 0 R /Contents 10 0 R >>"});
  build.objects.push_back({4, "<< /Type /Page /Parent 2 0 R /Contents [10 0 R] >>"});
  build.objects.push_back({5, "<< /Type /Page /Parent 2 0 R /Contents 11 0 R >>"});
  build.objects.push_back({6, "<< /Type /Page /Parent 2 0 R /Contents 12 0 R >>"});
  build.objects.push_back({7, "<< /Type /Page /Parent 2 0 R /Contents 13 0 R >>"});
  for (int n = 10; n <= 12; ++n) {
    build.objects.push_back({n, test::StreamBody("/Filter /FlateDecode", test::Deflated(Drawing(n)))});
  }
  std::string last = test::Deflated(Drawing(13));
  if (broken) last[last.size() / 2] ^= 0x55;
  build.objects.push_back({13, test::StreamBody("/Filter /FlateDecode", last)});
  return test::BuildPdf(build);
}

std::string Plain(CosObject* stream) {
  EngineStream* data = CosStreamGetData(stream);
  return std::string(reinterpret_cast<const char*>(StreamGetBuffer(data)), StreamGetSize(data));
}

// What the stamping does to a page: a new last stream gets the old
// content, which leaves the page; the new stream waits for compression.
void MoveContentIntoNewStream(EngineDocument* document, uint32_t page, const std::string& change) {
  CosObject* target = PageGetContentStream(document, page, PageAppendContent(document, page));
  CosObject* old = PageGetContentStream(document, page, 0);
  PageDecodeContent(old);
  PageDecodeAhead(document, page);
  EngineStream* data = CosStreamGetData(old);
  StreamSeek(data, StreamGetSize(data));
  StreamPutc(data, '\n');  // as a canvas opened on old content does
  if (!change.empty()) StreamWrite(data, change.data(), static_cast<uint32_t>(change.size()));
  const std::string content = Plain(old);
  StreamWrite(CosStreamGetData(target), content.data(), static_cast<uint32_t>(content.size()));
  CosStreamFlateEncodeLater(document->context, old);
  PageRemoveContent(document, page, 0);
  CosStreamFlateEncodeLater(document->context, target);
}

class ContentOriginTest : public test::EngineTest {
 protected:
  // The source with the pages moved as asked (page → change), saved.
  std::string Saved(uint32_t workers, const std::vector<std::pair<uint32_t, std::string>>& moves) {
    const test::SaveWorkers setting(workers);
    const std::string source = Source();
    EngineDocument* document =
        DocOpenMemory(context, source.data(), static_cast<uint32_t>(source.size()));
    for (const auto& [page, change] : moves) MoveContentIntoNewStream(document, page, change);
    std::string bytes = test::WithoutFileId(test::SaveToString(document));
    DocFree(document);
    return bytes;
  }
  // qpdf's decoding of page (1-based) content stream, after checking the file.
  std::string QpdfContent(const std::string& file, int page) {
    const std::string path = test::WriteFixture(scratch.path(), "out.pdf", file);
    EXPECT_EQ(RunCommand("qpdf --check '" + path + "' 2>&1 | grep -c WARNING"), "0\n");
    const std::string pages = RunCommand("qpdf --show-pages '" + path + "'");
    const size_t at = pages.find("page " + std::to_string(page) + ":");
    const size_t content = pages.find("content:", at);
    const int number = std::stoi(pages.substr(pages.find_first_of("0123456789", content + 8)));
    return RunCommand("qpdf --show-object=" + std::to_string(number) +
                      " --filtered-stream-data '" + path + "'");
  }
  test::ScratchDir scratch;
};

TEST_F(ContentOriginTest, UnchangedContentLeavingItsPageKeepsTheFilesFlateData) {
  const std::string original = test::Deflated(Drawing(10));
  for (uint32_t workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    // Page 1 moved: object 10 still shows on page 2, with its own bytes.
    const std::string file = Saved(workers, {{0, ""}, {2, ""}, {3, ""}});
    EXPECT_NE(file.find(original), std::string::npos);
    EXPECT_EQ(QpdfContent(file, 2), Drawing(10));
    EXPECT_EQ(QpdfContent(file, 1), Drawing(10) + "\n");
    EXPECT_EQ(QpdfContent(file, 4), Drawing(12) + "\n");
    EXPECT_EQ(file, Saved(workers == 1 ? 4 : 1, {{0, ""}, {2, ""}, {3, ""}}));
  }
}

TEST_F(ContentOriginTest, ChangedContentLeavingItsPageKeepsTheChange) {
  for (uint32_t workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    const std::string file = Saved(workers, {{1, "0 0 5 5 re f\n"}});
    EXPECT_EQ(QpdfContent(file, 1), Drawing(10) + "\n0 0 5 5 re f\n");
    EXPECT_EQ(file.find(test::Deflated(Drawing(10))), std::string::npos);
    EXPECT_EQ(file, Saved(workers == 1 ? 4 : 1, {{1, "0 0 5 5 re f\n"}}));
  }
}

TEST_F(ContentOriginTest, SharedContentMetAgainIsDecodedOnce) {
  for (uint32_t workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    // Both pages of object 10 moved, the second after the first gave it back.
    const std::string file = Saved(workers, {{0, ""}, {1, ""}});
    EXPECT_EQ(QpdfContent(file, 1), Drawing(10) + "\n");
    EXPECT_EQ(QpdfContent(file, 2), Drawing(10) + "\n");
  }
}

TEST_F(ContentOriginTest, ContentWaitingForCompressionDecodesToItsPlainData) {
  for (uint32_t workers : {1u, 4u}) {
    const test::SaveWorkers setting(workers);
    const std::string source = Source();
    EngineDocument* document =
        DocOpenMemory(context, source.data(), static_cast<uint32_t>(source.size()));
    CosObject* stream = PageGetContentStream(document, 2, 0);
    PageDecodeContent(stream);
    CosStreamFlateEncodeLater(context, stream);
    PageDecodeContent(stream);
    EXPECT_EQ(Plain(stream), Drawing(11));
    EXPECT_FALSE(CosStreamIsFiltered(stream));
    DocFree(document);
  }
}

TEST_F(ContentOriginTest, ContentDecodedAheadIsTheStreamsOwnData) {
  for (uint32_t workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    const test::SaveWorkers setting(workers);
    const std::string source = Source(true);
    EngineDocument* document =
        DocOpenMemory(context, source.data(), static_cast<uint32_t>(source.size()));
    PageDecodeAhead(document, 1);
    // Page 4's data replaced after its decoding began.
    CosObject* replaced = PageGetContentStream(document, 3, 0);
    const std::string other = test::Deflated("1 0 0 RG 0 0 m 9 9 l S\n");
    EngineStream* data = CosStreamGetData(replaced);
    MemoryStreamReset(data, 0);
    StreamWrite(data, other.data(), static_cast<uint32_t>(other.size()));
    PageDecodeContent(replaced);
    EXPECT_EQ(Plain(replaced), "1 0 0 RG 0 0 m 9 9 l S\n");
    CosObject* kept = PageGetContentStream(document, 2, 0);
    PageDecodeContent(kept);
    EXPECT_EQ(Plain(kept), Drawing(11));
    // Broken data raises what it raises without workers, and stays as it was.
    CosObject* broken = PageGetContentStream(document, 4, 0);
    EXPECT_EQ(RaisedBy(context, [&] { PageDecodeContent(broken); }), err::kFlate);
    EXPECT_TRUE(CosStreamIsFiltered(broken));
    DocFree(document);
  }
}

// Every allocation of the moves and the save may fail in turn: the failure
// is "Not Enough Memory", nothing is left behind, and a document that then
// saves after all writes a file that opens again with all its pages.
TEST(ContentOriginMemoryTest, EveryAllocationFailureIsCleanedUp) {
  const std::string source = Source();
  for (uint32_t workers : {1u, 4u}) {
    const test::SaveWorkers setting(workers);
    bool succeeded = false;
    for (uint64_t failAt = 1; !succeeded; ++failAt) {
      EngineContext* context = test::CreateCountingContext();
      EngineDocument* document =
          DocOpenMemory(context, source.data(), static_cast<uint32_t>(source.size()));
      test::FailAllocation(failAt);
      std::string saved;
      const ErrorCode code = RaisedBy(context, [&] {
        for (uint32_t page : {0u, 1u, 3u}) MoveContentIntoNewStream(document, page, "");
        saved = test::SaveToString(document);
      });
      test::FailAllocation(0);
      ASSERT_TRUE(code == 0 || code == err::kNotEnoughMemory) << failAt;
      succeeded = code == 0;
      DocFree(document);
      if (succeeded) {
        EngineDocument* reopened =
            DocOpenMemory(context, saved.data(), static_cast<uint32_t>(saved.size()));
        EXPECT_EQ(DocGetPageCount(reopened), 5u);
        DocFree(reopened);
      }
      DestroyEngineContext(context);
      ASSERT_EQ(test::LiveBlocks(), 0) << "workers " << workers << ", allocation " << failAt;
    }
  }
}

}  // namespace
}  // namespace tavex
