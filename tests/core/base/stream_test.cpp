/*
 * Exercises EngineStream in its file, memory, borrowed-bytes, read-only view and callback forms,
 * mostly by checking sizes, positions and contents after each call. File streams are opened with
 * mode 0 for reading and mode 1 for writing. The write tests watch the file's size on disk to see
 * when the 16384-byte write buffer is flushed. Errors are caught as the code they raise, and every
 * stream a test makes is closed before the test ends.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/core/base/stream.h"
#include "support/counting_allocator.h"
#include "support/engine_fixture.h"

namespace tavex {
namespace {

using test::RaisedBy;

// Each test gets the engine context from EngineTest and a fresh scratch folder for any files it
// makes.
class StreamTest : public test::EngineTest {
 protected:
  // Opens a read-only view over the string's bytes, which BufferViewsAreReadOnly expects to leave
  // unchanged.
  EngineStream* Buffer(const std::string& bytes) {
    return StreamOpenBuffer(context, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  // Copies the stream's whole buffer, from byte 0 to its size, whatever the current position is.
  std::string Contents(EngineStream* stream) {
    return std::string(reinterpret_cast<char*>(StreamGetBuffer(stream)), StreamGetSize(stream));
  }
  // StreamReadLine returns engine-allocated text that the caller frees with EngineFree; copying it
  // into a std::string first lets it be freed at once.
  std::string ReadLine(EngineStream* stream) {
    char* text = StreamReadLine(stream);
    std::string line(text);
    EngineFree(context, text);
    return line;
  }
  // Returns -1 when stat fails, so a missing file never compares equal to a real size of 0.
  static off_t SizeOnDisk(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? status.st_size : -1;
  }
  test::ScratchDir scratch;
};

TEST_F(StreamTest, OpenErrorsRaiseTheirCodes) {
  test::WriteFileBytes(scratch.File("empty.pdf"), "");
  const std::string huge = scratch.File("huge.pdf");
  test::WriteFileBytes(huge, "");
  // 5 << 30 is 5 GiB, which is more than the 4 GiB that a uint32_t position can reach.
  ASSERT_EQ(::truncate(huge.c_str(), off_t{5} << 30), 0);  // sparse: nothing is stored
  // A pipe with no writer: opening it must not wait for one.
  ASSERT_EQ(::mkfifo(scratch.File("pipe.pdf").c_str(), 0644), 0);

  // Each case opens one path in one mode and expects one raised code: reading a missing file,
  // reading something with no usable size, reading a file too big for 32-bit positions, or writing
  // where the folder does not exist.
  const struct {
    std::string path;
    uint32_t mode;
    ErrorCode code;
  } cases[] = {
      {scratch.File("missing.pdf"), 0, 3},
      {scratch.File("empty.pdf"), 0, 5},
      {scratch.path(), 0, 5},  // a folder has no file size
      {scratch.File("pipe.pdf"), 0, 5},
      {huge, 0, 6},            // past what 32-bit positions reach
      {scratch.File("no/such/folder.pdf"), 1, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RaisedBy(context, [&] { StreamOpenFile(context, c.path.c_str(), c.mode); }), c.code)
        << c.path;
  }
  // A null path gives a null stream.
  EXPECT_EQ(StreamOpenFile(context, nullptr, 0), nullptr);
}

TEST_F(StreamTest, FailedWritesRaiseAndAreNeverSwallowed) {
  // /dev/full accepts the open and refuses every write as a full disk does.
  const std::string block(20000, 'x');
  // Where the failure surfaces depends on the write size: 3 bytes stay in the buffer, so only the
  // flush at close fails; 16384 bytes fill the buffer and flush inside the write; 20000 bytes go
  // past the buffer, straight to the file.
  const struct {
    const char* what;
    uint32_t written;  // before the raise
    bool raisesAtClose;
  } cases[] = {
      {"bytes left in the buffer", 3, true},
      {"a filled buffer", 16384, false},
      {"a write past the buffer", 20000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineStream* stream = StreamOpenFile(context, "/dev/full", 1);
    const ErrorCode written =
        RaisedBy(context, [&] { StreamWrite(stream, block.data(), c.written); });
    const ErrorCode closed = RaisedBy(context, [&] { StreamClose(stream); });
    // The system error is kept alongside the engine code, so the formatted text carries the OS
    // message after the engine's own.
    EXPECT_EQ(c.raisesAtClose ? closed : written, err::kCannotSaveBuffer);
    EXPECT_EQ(GetSystemError(context), ENOSPC);
    char text[128];
    FormatErrorText(GetErrorCode(context), GetSystemError(context), text);
    EXPECT_STREQ(text, "General Level ( Cannot Save Buffer To File: No space left on device )");
  }
}

TEST_F(StreamTest, WritesGoThroughTheBufferAtItsBoundary) {
  const std::string path = scratch.File("out.bin");
  const std::string bytes(16385, 'b');
  EngineStream* stream = StreamOpenFile(context, path.c_str(), 1);
  // 16383 bytes fit in the 16384-byte buffer, so nothing reaches the disk yet.
  EXPECT_EQ(StreamWrite(stream, bytes.data(), 16383), 16383u);
  EXPECT_EQ(StreamTell(stream), 16383u);
  EXPECT_EQ(SizeOnDisk(path), 0);
  // The 16384th byte fills the buffer, which flushes at once: 16384 bytes are on disk and nothing
  // is pending.
  EXPECT_EQ(StreamPutc(stream, 'c'), 1u);
  EXPECT_EQ(SizeOnDisk(path), 16384);
  EXPECT_EQ(stream->file.file->pending, 0u);
  // A write larger than the buffer, made while the buffer is empty, goes straight to the file:
  // 16384 + 16385 = 32769.
  EXPECT_EQ(StreamWrite(stream, bytes.data(), 16385), 16385u);  // straight to disk
  EXPECT_EQ(SizeOnDisk(path), 32769);
  // These four bytes stay buffered until close, which brings the file to 32769 + 4 = 32773.
  StreamWrite(stream, "tail", 4);
  EXPECT_EQ(SizeOnDisk(path), 32769);
  EXPECT_EQ(StreamRead(stream, nullptr, 4), 0u);  // write mode cannot read
  StreamClose(stream);
  EXPECT_EQ(SizeOnDisk(path), 32773);

  EngineStream* reader = StreamOpenFile(context, path.c_str(), 0);
  EXPECT_EQ(StreamGetSize(reader), 32773u);
  EXPECT_EQ(StreamWrite(reader, "x", 1), 0u);  // opened for reading
  // The first 16383 bytes are 'b', byte 16383 is the 'c' from StreamPutc, and byte 16384 starts
  // the second run of 'b', so bytes 16382 to 16384 read "bcb".
  StreamSeek(reader, 16382);
  char middle[3];
  EXPECT_EQ(StreamRead(reader, middle, 3), 3u);
  EXPECT_EQ(std::string(middle, 3), "bcb");
  // Past the end, reads give 0 bytes and StreamGetc gives -1; a file stream reports no buffer.
  StreamSeek(reader, 40000);
  EXPECT_EQ(StreamRead(reader, middle, 3), 0u);
  EXPECT_EQ(StreamGetc(reader), -1);
  EXPECT_EQ(StreamGetBuffer(reader), nullptr);
  StreamClose(reader);
}

TEST_F(StreamTest, ASourceChangedAfterOpeningIsNotTouched) {
  const std::string path = scratch.File("source.pdf");
  test::WriteFileBytes(path, std::string(1000, 'p'));
  EngineStream* reader = StreamOpenFile(context, path.c_str(), 0);
  // The file is emptied on disk after opening, yet a read at 990 still returns the original ten
  // bytes, so what the stream reads does not follow the change.
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  StreamSeek(reader, 990);
  char tail[10];
  EXPECT_EQ(StreamRead(reader, tail, 10), 10u);
  EXPECT_EQ(tail[9], 'p');
  StreamClose(reader);
}

TEST_F(StreamTest, MemoryStreamsGrowAndShrinkOnRequest) {
  EngineStream* stream = StreamNewMemory(context, 0);
  EXPECT_EQ(StreamGetBuffer(stream), nullptr);
  StreamWrite(stream, "0123456789", 10);
  StreamPutc(stream, 'x');
  EXPECT_EQ(Contents(stream), "0123456789x");

  // With the position at 8, shrinking the stream to 4 bytes pulls the position back to the new end
  // and cuts the capacity to the same 4.
  StreamSeek(stream, 8);
  StreamSetSize(stream, 4);
  EXPECT_EQ(StreamGetSize(stream), 4u);
  EXPECT_EQ(stream->memory.capacity, 4u);
  EXPECT_EQ(StreamTell(stream), 4u);

  // Seeking past the end is allowed, but reads there give nothing, and StreamGetc and StreamPeek
  // give -1.
  StreamSeek(stream, 20);
  char byte;
  EXPECT_EQ(StreamRead(stream, &byte, 1), 0u);
  EXPECT_EQ(StreamGetc(stream), -1);
  EXPECT_EQ(StreamPeek(stream), -1);

  // A reset to 0 leaves no buffer at all, as a new memory stream has.
  MemoryStreamReset(stream, 0);
  EXPECT_EQ(StreamGetSize(stream), 0u);
  EXPECT_EQ(StreamGetBuffer(stream), nullptr);
  StreamClose(stream);
}

TEST(StreamGrowth, TenMillionOneByteWritesReallocateAFewDozenTimes) {
  EngineContext* context = test::CreateCountingContext();
  EngineStream* stream = StreamNewMemory(context, 0);
  test::FailAllocation(0);
  // Ten million one-byte writes under 40 allocations means the buffer grows by a factor each time,
  // not by a fixed step; the counting context tallies the allocations.
  for (uint32_t i = 0; i < 10'000'000; ++i) StreamPutc(stream, static_cast<uint8_t>(i));
  EXPECT_LT(test::AllocationCount(), 40u);
  EXPECT_EQ(StreamGetSize(stream), 10'000'000u);
  EXPECT_EQ(StreamGetBuffer(stream)[9'999'999], static_cast<uint8_t>(9'999'999));
  StreamClose(stream);
  DestroyEngineContext(context);
}

TEST_F(StreamTest, MemoryStreamRefusesToPassFourGigabytes) {
  EngineStream* stream = StreamNewMemory(context, 0);
  // 0xFFFFFFF0 is 4294967280, so 19 more bytes would end at 4294967299, past the largest uint32_t;
  // the write raises code 2 and nothing is written.
  StreamSeek(stream, 0xFFFFFFF0u);
  EXPECT_EQ(RaisedBy(context, [&] { StreamWrite(stream, "0123456789abcdefXYZ", 19); }), 2u);
  EXPECT_EQ(StreamGetSize(stream), 0u);
  StreamClose(stream);
}

TEST_F(StreamTest, BufferViewsAreReadOnly) {
  const std::string bytes = "hello";
  EngineStream* view = Buffer(bytes);
  // Writing to and resizing a view both report 0, StreamPeek reads without moving, and the owner's
  // string is still "hello" after close.
  EXPECT_EQ(StreamWrite(view, "x", 1), 0u);
  EXPECT_EQ(StreamSetSize(view, 1), 0u);
  EXPECT_EQ(StreamPeek(view), 'h');
  EXPECT_EQ(StreamGetc(view), 'h');
  EXPECT_EQ(StreamTell(view), 1u);
  StreamClose(view);
  EXPECT_EQ(bytes, "hello");
}

// Every way of changing a borrowed stream copies the bytes first: the
// owner's stay as they were, and closing the stream leaves them alone.
TEST_F(StreamTest, BorrowedBytesAreCopiedOnTheFirstChange) {
  struct Change {
    const char* name;
    void (*apply)(EngineStream*);
    std::string expected;
  };
  // Each change starts from the same borrowed "abcdef" at position 0 and lists the contents it
  // must leave; the owner string has to stay "abcdef" after every one, including a direct write
  // through the writable buffer.
  const Change changes[] = {
      {"write in place", [](EngineStream* s) { StreamWrite(s, "XY", 2); }, "XYcdef"},
      {"write past the end",
       [](EngineStream* s) {
         StreamSeek(s, 6);
         StreamWrite(s, "gh", 2);
       },
       "abcdefgh"},
      {"one byte", [](EngineStream* s) { StreamPutc(s, 'Z'); }, "Zbcdef"},
      {"shorter", [](EngineStream* s) { StreamSetSize(s, 2); }, "ab"},
      {"emptied", [](EngineStream* s) { MemoryStreamReset(s, 0); }, ""},
      {"capacity", [](EngineStream* s) { MemoryStreamSetCapacity(s, 3); }, "abc"},
      {"buffer", [](EngineStream* s) { StreamGetWritableBuffer(s)[5] = 'F'; }, "abcdeF"},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const std::string owner = "abcdef";
    EngineStream* stream = StreamNewMemory(context, 0);
    MemoryStreamBorrow(stream, reinterpret_cast<const uint8_t*>(owner.data()), 6);
    EXPECT_EQ(Contents(stream), "abcdef");
    // Reading does not count as a change; the seek back puts each change at byte 0.
    EXPECT_EQ(StreamGetc(stream), 'a');
    StreamSeek(stream, 0);
    change.apply(stream);
    EXPECT_EQ(Contents(stream), change.expected);
    EXPECT_EQ(owner, "abcdef");
    StreamClose(stream);
  }
  // Copied into from a file, the borrowed bytes are not overwritten either.
  const std::string path = scratch.File("in.bin");
  test::WriteFileBytes(path, "12");
  EngineStream* file = StreamOpenFile(context, path.c_str(), 0);
  const std::string owner = "abcdef";
  EngineStream* stream = StreamNewMemory(context, 0);
  MemoryStreamBorrow(stream, reinterpret_cast<const uint8_t*>(owner.data()), 6);
  // StreamCopy writes the file's two bytes over the start of the borrowed six, so "cdef" remains
  // after them.
  EXPECT_EQ(StreamCopy(file, stream), 2u);
  EXPECT_EQ(Contents(stream), "12cdef");
  EXPECT_EQ(owner, "abcdef");
  // Only a source that never moves its bytes lends them.
  EXPECT_NE(StreamBytesAt(file, 0, 2), nullptr);
  EXPECT_EQ(StreamBytesAt(file, 1, 2), nullptr);
  EXPECT_EQ(StreamBytesAt(stream, 0, 2), nullptr);
  StreamClose(stream);
  StreamClose(file);
}

TEST_F(StreamTest, ReadLineTakesEachLineEnd) {
  const std::string crlf = "abc\r\nd";
  EngineStream* stream = Buffer(crlf);
  // "\r\n" counts as one line end, so the position after the first line is 5, past both bytes.
  EXPECT_EQ(ReadLine(stream), "abc");
  EXPECT_EQ(StreamTell(stream), 5u);
  StreamClose(stream);

  const std::string lflf = "abc\n\nd";
  stream = Buffer(lflf);
  EXPECT_EQ(ReadLine(stream), "abc");
  // Two "\n" in a row give an empty line between them.
  EXPECT_EQ(ReadLine(stream), "");
  EXPECT_EQ(ReadLine(stream), "d");
  StreamClose(stream);

  const std::string bare = "abc";
  stream = Buffer(bare);
  // A last line with no end is still returned, and the position is left at the end.
  EXPECT_EQ(ReadLine(stream), "abc");
  EXPECT_EQ(StreamTell(stream), 3u);
  StreamClose(stream);
}

TEST_F(StreamTest, CopyAppendsAtTheDestinationPosition) {
  const std::string five = "12345";
  EngineStream* source = Buffer(five);
  StreamSeek(source, 3);
  EngineStream* destination = StreamNewMemory(context, 0);
  StreamWrite(destination, "abc", 3);
  StreamSeek(destination, 2);
  // The whole source is copied from its start, not from its position 3, and lands at the
  // destination's position 2, overwriting "c": "ab" + "12345". The source's position stays at 3
  // and the destination's moves to 7.
  EXPECT_EQ(StreamCopy(source, destination), 5u);
  EXPECT_EQ(Contents(destination), "ab12345");
  EXPECT_EQ(StreamTell(destination), 7u);
  EXPECT_EQ(StreamTell(source), 3u);
  StreamClose(source);

  // From a file into memory and into another file.
  const std::string path = scratch.File("copy.bin");
  test::WriteFileBytes(path, "filedata");
  EngineStream* file = StreamOpenFile(context, path.c_str(), 0);
  // StreamGetc moves the file to 1, yet the copy still takes all 8 bytes and leaves the position
  // at 1.
  StreamGetc(file);
  MemoryStreamReset(destination, 0);
  EXPECT_EQ(StreamCopy(file, destination), 8u);
  EXPECT_EQ(Contents(destination), "filedata");
  EXPECT_EQ(StreamTell(file), 1u);
  const std::string target = scratch.File("copy2.bin");
  EngineStream* out = StreamOpenFile(context, target.c_str(), 1);
  // The same file copies again in full into a write stream; closing that stream flushes the bytes
  // before ReadFileBytes reads them.
  EXPECT_EQ(StreamCopy(file, out), 8u);
  StreamClose(out);
  EXPECT_EQ(test::ReadFileBytes(target), "filedata");
  StreamClose(file);
  StreamClose(destination);
}

// The callbacks below keep only a position, which writes advance by their length and seeks set;
// both size and tell report it.
struct Counter {
  uint32_t position = 0;
};
uint32_t CbRead(EngineContext*, void*, void*, uint32_t) { return 0; }
uint32_t CbWrite(EngineContext*, void* user, const void*, uint32_t n) {
  static_cast<Counter*>(user)->position += n;
  return n;
}
uint32_t CbTell(EngineContext*, void* user) { return static_cast<Counter*>(user)->position; }
uint32_t CbSeek(EngineContext*, void* user, uint32_t p) {
  return static_cast<Counter*>(user)->position = p;
}
uint32_t CbSize(EngineContext*, void* user) { return static_cast<Counter*>(user)->position; }
// Reports -1 on every call; the test passes it in both character slots of StreamNewCallback.
int CbGetc(EngineContext*, void*) { return -1; }

TEST_F(StreamTest, CallbackStreamsDispatchToTheirFunctions) {
  Counter counter;
  EngineStream* stream =
      StreamNewCallback(context, CbRead, CbWrite, CbTell, CbSeek, CbSize, CbGetc, CbGetc, &counter);
  StreamWrite(stream, "abcd", 4);
  StreamPutc(stream, 'e');
  // StreamPutc also reaches the counter, since tell reports 4 + 1 = 5.
  EXPECT_EQ(StreamTell(stream), 5u);
  // StreamRewind returns the new position, 0, after seeking the counter back.
  EXPECT_EQ(StreamRewind(stream), 0u);
  EXPECT_EQ(counter.position, 0u);
  // A callback stream has no buffer.
  EXPECT_EQ(StreamGetBuffer(stream), nullptr);
  StreamClose(stream);
}

}  // namespace
}  // namespace tavex
