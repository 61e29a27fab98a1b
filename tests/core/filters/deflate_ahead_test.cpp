// Streams whose compression waits for the save: compressed on worker
// threads ahead of the writer, the file is the same byte for byte as when
// the saving thread compresses each stream itself, for every writer and
// with kept encryption; and a stream read before any save is compressed
// on the spot.
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/base/usable_cpus.h"
#include "engine/core/document/page_list.h"
#include "engine/core/document/pages.h"
#include "engine/core/filters/deferred_deflate.h"
#include "engine/core/filters/deflate_ahead_detail.h"
#include "engine/core/filters/deflate_ahead_pool.h"
#include "engine/core/filters/stream_decode.h"
#include "engine/core/save/save.h"
#include "engine/core/security/document_security.h"
#include "support/counting_allocator.h"
#include "support/cpu_affinity.h"
#include "support/document_fixture.h"
#include "support/pdf_builder.h"
#include "support/real_files.h"
#include "support/save_support.h"
#include "support/save_workers.h"

namespace tavex {
namespace {

using test::RaisedBy;
using test::RunCommand;
using test::SaveWorkers;

// Counts up from 0, so that AES vectors repeat from save to save.
void CountingBytes(EngineContext*, uint8_t* out, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(i);
}

// A few kilobytes of drawing, different for every page and stream.
std::string Drawing(uint32_t page, uint32_t stream) {
  std::string text;
  for (uint32_t i = 0; i < 120; ++i) {
    text += std::to_string((page * 31 + stream * 7 + i * 13) % 500) + " " +
            std::to_string((i * 17 + page) % 700) + " m " + std::to_string(i % 90) + " 0 l S\n";
  }
  return text;
}

// Three new content streams on every page, each left to the save to
// compress; before each, as many small dictionaries reachable from the
// catalog as asked for, and with them a stream of 300 KB that does not
// compress, so that a writer holding objects back has much to hold.
void AddWaitingContent(EngineDocument* document, uint32_t dictsBeforeEach = 0) {
  EngineContext* context = document->context;
  CosObject* array = CosNewArray(document, 0, 0);
  CosDictPut(document->root, AtomFromString(context, "Extra"), array);
  const uint32_t pages = DocGetPageCount(document);
  for (uint32_t page = 0; page < pages; ++page) {
    for (uint32_t n = 0; n < 3; ++n) {
      for (uint32_t d = 0; d < dictsBeforeEach; ++d) {
        CosObject* dict = CosNewDict(document, 1, 1);
        CosDictPut(dict, AtomFromString(context, "N"), CosNewInteger(document, 0, page * 1000 + d));
        CosArrayAppend(array, dict);
      }
      if (dictsBeforeEach > 0) {
        std::string noise(300 << 10, '\0');
        uint32_t state = page * 3 + n + 1;
        for (char& byte : noise) {
          state = state * 1103515245u + 12345u;
          byte = static_cast<char>(state >> 24);
        }
        CosObject* stream = CosNewStream(document, 1, 2);
        StreamWrite(CosStreamGetData(stream), noise.data(), static_cast<uint32_t>(noise.size()));
        CosStreamFlateEncodeLater(context, stream);
        CosArrayAppend(array, stream);
      }
      CosObject* stream =
          PageGetContentStream(document, page, PageAppendContent(document, page));
      const std::string text = Drawing(page, n);
      StreamWrite(CosStreamGetData(stream), text.data(), static_cast<uint32_t>(text.size()));
      CosStreamFlateEncodeLater(document->context, stream);
    }
  }
}

enum Writer { kClassic, kObjectStreams, kLinearized };

struct SaveCase {
  const char* name;
  std::string source;
  Writer writer;
  bool compact;
  uint32_t dictsBeforeEach = 0;
};

// The source with waiting streams, saved with the given number of workers.
std::string SaveWith(EngineContext* context, const SaveCase& c, uint32_t workers) {
  const SaveWorkers setting(workers);
  EngineDocument* document =
      DocOpenMemory(context, c.source.data(), static_cast<uint32_t>(c.source.size()));
  if (DocIsEncrypted(document)) {
    EXPECT_EQ(DocCheckPassword(document, "u"), 1);
    document->security.random = CountingBytes;
  }
  DocSetLinearized(document, c.writer == kLinearized);
  if (c.writer == kObjectStreams) DocSetObjectStreams(document, 1);
  DocSetCompactOnSave(document, c.compact);
  AddWaitingContent(document, c.dictsBeforeEach);
  std::string bytes = test::SaveToString(document);
  DocFree(document);
  return bytes;
}

class DeflateAheadTest : public test::EngineTest {
 protected:
  std::string Made(const std::string& name, const std::string& options) {
    const std::string path = scratch.File(name);
    RunCommand("qpdf " + options + " -- '" + plainPath() + "' '" + path + "' 2>&1");
    return test::ReadFileBytes(path);
  }
  const std::string& plainPath() {
    if (plain_.empty()) {
      plain_ = test::WriteFixture(scratch.path(), "plain.pdf", test::SampleDocument());
    }
    return plain_;
  }
  test::ScratchDir scratch;

 private:
  std::string plain_;
};

TEST_F(DeflateAheadTest, WorkersWriteTheSameBytesAsOneThread) {
  const std::string plain = test::SampleDocument();
  const std::string objectStreams = Made("objstm.pdf", "--object-streams=generate");
  const std::string linearized = Made("lin.pdf", "--linearize --object-streams=generate");
  const std::string rc4 = Made("rc4.pdf", "--allow-weak-crypto --encrypt u o 128 --use-aes=n");
  const std::string aes = Made("aes.pdf", "--encrypt u o 128 --use-aes=y");
  ASSERT_FALSE(objectStreams.empty() || linearized.empty() || rc4.empty() || aes.empty());
  const SaveCase cases[] = {
      {"classic", plain, kClassic, false},
      {"classic, compacted", plain, kClassic, true},
      {"classic, kept RC4", rc4, kClassic, false},
      {"object streams", objectStreams, kObjectStreams, false},
      {"object streams, kept AES", aes, kObjectStreams, true},
      // Several object streams, each written after the top-level objects
      // that come before it in the table.
      {"many object streams", objectStreams, kObjectStreams, false, 60},
      {"many object streams, kept RC4", rc4, kObjectStreams, true, 60},
      {"linearized", linearized, kLinearized, false},
      {"linearized, kept AES", aes, kLinearized, false},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string alone = SaveWith(context, c, 1);
    const std::string ahead = SaveWith(context, c, 4);
    ASSERT_GT(alone.size(), 1000u);
    // A new identifier differs from save to save; a kept one is the source's.
    EXPECT_TRUE(test::WithoutFileId(ahead) == test::WithoutFileId(alone));
    const std::string path = test::WriteFixture(scratch.path(), "ahead.pdf", ahead);
    const std::string check = RunCommand("qpdf --password=u --check '" + path + "' 2>&1");
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
    EXPECT_NE(check.find("PDF Version"), std::string::npos) << check;
    // Every page draws what was written on it, decoded by another reader.
    const std::string content = RunCommand("qpdf --password=u --qdf --object-streams=disable '" +
                                           path + "' - | grep -c ' l S$'");
    EXPECT_EQ(std::stoi(content), 3 * 3 * 120);
  }
}

// Megabytes of waiting data are compressed on the workers before the save
// comes, so they never crowd the memory; the file is still the same.
TEST_F(DeflateAheadTest, ManyMegabytesWaitingAreCompressedEarly) {
  const auto save = [&](uint32_t workers) {
    const SaveWorkers setting(workers);
    EngineDocument* document = DocNew(context);
    DocSetLinearized(document, 0);
    CosObject* array = CosNewArray(document, 0, 0);
    CosDictPut(document->root, AtomFromString(context, "Drawings"), array);
    std::vector<CosObject*> streams;
    for (uint32_t n = 0; n < 24; ++n) {
      std::string text;
      for (uint32_t page = 0; page < 80; ++page) text += Drawing(page, n);
      CosObject* stream = CosNewStream(document, 1, 2);
      StreamWrite(CosStreamGetData(stream), text.data(), static_cast<uint32_t>(text.size()));
      CosStreamFlateEncodeLater(context, stream);
      CosArrayAppend(array, stream);
      streams.push_back(stream);
    }
    // Megabytes in all: the first streams were compressed on the way.
    EXPECT_FALSE(streams.front()->stream.deflateLater);
    std::string bytes = test::WithoutFileId(test::SaveToString(document));
    DocFree(document);
    return bytes;
  };
  const std::string alone = save(1);
  EXPECT_TRUE(save(4) == alone);
}

// Data whose zlib layout would stall a reader that inflates in pieces is
// laid out the other way on the workers too: the file is the same, and
// qpdf reads the stream without a word.
TEST_F(DeflateAheadTest, WorkersAvoidTheLayoutPiecewiseReadersStallOn) {
  // Noise, a long blank run and noise again: zlib's default layout of
  // these bytes ends a 10240-byte piece of input exactly where a
  // 65536-byte output buffer fills.
  uint32_t state = 1;
  const auto noise = [&](size_t count) {
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
      state = state * 1103515245u + 12345u;
      byte = static_cast<char>(state >> 24);
    }
    return bytes;
  };
  std::string data = noise(2000);
  data += std::string(121297, '\0');
  data += noise(30000);
  const auto save = [&](uint32_t workers) {
    const SaveWorkers setting(workers);
    EngineDocument* document = DocNew(context);
    DocSetLinearized(document, 0);
    CosObject* stream = CosNewStream(document, 1, 2);
    StreamWrite(CosStreamGetData(stream), data.data(), static_cast<uint32_t>(data.size()));
    CosStreamFlateEncodeLater(context, stream);
    CosDictPut(document->root, AtomFromString(context, "Blob"), stream);
    std::string bytes = test::SaveToString(document);
    DocFree(document);
    return bytes;
  };
  const std::string alone = save(1);
  const std::string ahead = save(4);
  EXPECT_TRUE(test::WithoutFileId(ahead) == test::WithoutFileId(alone));
  const std::string path = test::WriteFixture(scratch.path(), "blob.pdf", ahead);
  const std::string check = RunCommand("qpdf --check '" + path + "' 2>&1");
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
  EXPECT_EQ(check.find("output may still be valid"), std::string::npos) << check;
}

// A waiting stream read before any save is compressed then and there, and
// reads as any compressed stream does.
TEST_F(DeflateAheadTest, ReadingAWaitingStreamCompressesIt) {
  EngineDocument* document = DocNew(context);
  CosObject* stream = CosNewStream(document, 1, 2);
  const std::string text = Drawing(1, 2);
  StreamWrite(CosStreamGetData(stream), text.data(), static_cast<uint32_t>(text.size()));
  CosStreamFlateEncodeLater(context, stream);
  EXPECT_TRUE(stream->stream.deflateLater);
  const CosObject* length = CosDictGet(stream, WellKnownAtom(context, kNameLength));
  EXPECT_FALSE(stream->stream.deflateLater);
  EXPECT_EQ(static_cast<uint32_t>(length->integer), StreamGetSize(CosStreamGetData(stream)));
  EXPECT_LT(length->integer, static_cast<int32_t>(text.size()));
  EngineStream* decoded = CosStreamDecode(context, stream);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(StreamGetBuffer(decoded)),
                        StreamGetSize(decoded)),
            text);
  StreamClose(decoded);

  // Freed while still waiting: nothing is left behind (the sanitizer run
  // sees leaks).
  CosObject* waiting = CosNewStream(document, 1, 2);
  StreamWrite(CosStreamGetData(waiting), text.data(), static_cast<uint32_t>(text.size()));
  CosStreamFlateEncodeLater(context, waiting);
  DocFree(document);
}

// A save that fails part way, with workers running and results not yet
// taken, leaves nothing behind; the document saves afterwards as before.
TEST_F(DeflateAheadTest, AFailedSaveWithWorkersLeavesNothingBehind) {
  const SaveWorkers setting(4);
  const std::string source = test::SampleDocument();
  bool succeeded = false;
  for (uint64_t failAt = 1; !succeeded; failAt += 7) {
    EngineContext* counting = test::CreateCountingContext();
    EngineDocument* document =
        DocOpenMemory(counting, source.data(), static_cast<uint32_t>(source.size()));
    AddWaitingContent(document);
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    test::FailAllocation(failAt);
    const ErrorCode code = RaisedBy(counting, [&] { bytes = DocSaveToMemory(document, size); });
    test::FailAllocation(0);
    ASSERT_TRUE(code == 0 || code == err::kNotEnoughMemory) << failAt << ": " << std::hex << code;
    succeeded = code == 0;
    EngineFree(counting, bytes);
    if (!succeeded) {
      // The streams that were not written are still whole.
      bytes = DocSaveToMemory(document, size);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 5), "%PDF-");
      EngineFree(counting, bytes);
    }
    DocFree(document);
    DestroyEngineContext(counting);
    ASSERT_EQ(test::LiveBlocks(), 0) << failAt;
  }
}

// The pool has a worker per CPU the process may use: held to two CPUs it
// starts two, whatever the machine has; held to one, none, and the saving
// thread compresses every stream itself.
TEST_F(DeflateAheadTest, ThePoolIsSizedByTheCpusTheProcessMayUse) {
  // A CPU quota below two would hold the count down by itself.
  if (UsableCpuCount() < 2) GTEST_SKIP() << "fewer than two usable CPUs";
  for (const int cpus : {1, 2}) {
    SCOPED_TRACE(cpus);
    const test::CpuAffinity affinity(cpus);
    if (!affinity.Held()) GTEST_SKIP() << "fewer CPUs than " << cpus;
    EngineDocument* document = DocNew(context);
    EXPECT_EQ(DeflateAheadStart(document), cpus > 1);
    EXPECT_EQ(document->deflateAhead ? document->deflateAhead->workers.size() : 0u,
              cpus > 1 ? static_cast<size_t>(cpus) : 0u);
    DocFree(document);
  }
}

}  // namespace
}  // namespace tavex
