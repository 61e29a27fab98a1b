// Page content decoded on the document's workers ahead of the canvas that
// is to open on it (see PageDecodeAhead).
#include "engine/core/filters/deflate_ahead_detail.h"

#include <algorithm>
#include <cstring>

#include "engine/core/filters/deflate_ahead_pool.h"
#include "engine/core/filters/filter_detail.h"
#include "engine/core/filters/zlib_end.h"

namespace tavex {
namespace {

// What one decoding ahead may make: a bigger one is left to the reader,
// whose own limits then apply.
constexpr uint32_t kInflateAheadLimit = 64u << 20;
// The decodings held at one time: some are never asked for.
constexpr size_t kInflateAheadJobs = 32;

}  // namespace

// Inflates a whole Flate stream into memory of its own; like RunJob, on
// any thread, without a lock, raising nothing. Anything but data ending
// where its Flate stream ends is left to the reader's own decoder, which
// then fails or succeeds as it always does.
void RunInflation(InflateJob& job, Scratch& scratch) {
  job.decoded = false;
  z_stream zlib;
  std::memset(&zlib, 0, sizeof zlib);
  if (InflateOpenForStream(&zlib, job.input, job.inputSize) != Z_OK) return;
  const ZlibEnd<inflateEnd> end(&zlib);
  scratch.size = 0;
  for (;;) {
    if (scratch.capacity - scratch.size < kFlateBufferSize) {
      const uint64_t capacity =
          std::max<uint64_t>({2 * scratch.capacity, 4 * uint64_t{job.inputSize}, 65536});
      if (capacity > kInflateAheadLimit + uint64_t{kFlateBufferSize}) return;
      void* grown = std::realloc(scratch.data, capacity);
      if (!grown) return;
      scratch.data = static_cast<uint8_t*>(grown);
      scratch.capacity = capacity;
    }
    const uint32_t room = static_cast<uint32_t>(scratch.capacity - scratch.size);
    zlib.next_out = scratch.data + scratch.size;
    zlib.avail_out = room;
    const int result = inflate(&zlib, Z_NO_FLUSH);
    scratch.size += room - zlib.avail_out;
    if (result == Z_STREAM_END) break;
    if (result != Z_OK || scratch.size > kInflateAheadLimit) return;
  }
  job.output = static_cast<uint8_t*>(std::malloc(scratch.size ? scratch.size : 1));
  if (!job.output) return;
  std::memcpy(job.output, scratch.data, scratch.size);
  job.outputSize = static_cast<uint32_t>(scratch.size);
  job.decoded = true;
}

// The oldest decoding no one has begun, or null.
InflateJob* NextInflation(DeflateAhead* ahead) {
  while (ahead->inflateNext < ahead->InflateEnd()) {
    InflateJob& job = ahead->Inflation(ahead->inflateNext++);
    if (job.state == JobState::kWaiting) return &job;
  }
  return nullptr;
}

void InflateAheadSubmit(EngineDocument* document, CosObject* stream) {
  EngineStream* data = stream->stream.data;
  const uint32_t size = StreamGetSize(data);
  if (data->kind != kStreamMemory || size == 0) return;
  DeflateAhead* ahead = Workers(document);
  if (!ahead) return;
  const std::lock_guard<std::mutex> lock(ahead->mutex);
  if (ahead->inflating.count(stream)) return;
  // Decodings no one asked for go first; one still running stays.
  while (ahead->inflating.size() >= kInflateAheadJobs &&
         ahead->inflateJobs.front().state != JobState::kRunning) {
    ahead->inflating.erase(ahead->inflateJobs.front().stream);
    ahead->CloseInflation(ahead->inflateJobs.front());
  }
  if (ahead->inflating.size() >= kInflateAheadJobs) return;
  uint8_t* input = static_cast<uint8_t*>(std::malloc(size));
  if (!input) return;
  std::memcpy(input, StreamGetBuffer(data), size);
  try {
    ahead->inflating.emplace(stream, ahead->InflateEnd());
    try {
      ahead->inflateJobs.push_back(
          InflateJob{stream, input, size, JobState::kWaiting, false, nullptr, 0});
    } catch (...) {
      ahead->inflating.erase(stream);
      throw;
    }
  } catch (...) {
    std::free(input);
    return;  // the reader decodes it itself
  }
  ahead->work.notify_one();
}

EngineStream* InflateAheadTake(EngineDocument* document, CosObject* stream) {
  DeflateAhead* ahead = document->deflateAhead;
  if (!ahead) return nullptr;
  EngineStream* data = stream->stream.data;
  uint8_t* output = nullptr;
  uint32_t size = 0;
  {
    std::unique_lock<std::mutex> lock(ahead->mutex);
    const auto found = ahead->inflating.find(stream);
    if (found == ahead->inflating.end()) return nullptr;
    InflateJob& job = ahead->Inflation(found->second);
    ahead->inflating.erase(found);
    // Only what was decoded from the data the stream holds now will do.
    const bool same = data->kind == kStreamMemory && StreamGetSize(data) == job.inputSize &&
                      std::memcmp(StreamGetBuffer(data), job.input, job.inputSize) == 0;
    // A decoding of other data is not worth finishing, only waiting for
    // when a worker has it: its input goes with it.
    if (same || job.state == JobState::kRunning) Finish(ahead, job, lock, RunInflation);
    if (same && job.decoded) {
      output = std::exchange(job.output, nullptr);
      size = job.outputSize;
    }
    ahead->CloseInflation(job);
  }
  return output ? OutputStream(ahead->context, output, size) : nullptr;
}

}  // namespace tavex
