#include "engine/core/filters/deflate_ahead_detail.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/document/document.h"
#include "engine/core/filters/deferred_deflate.h"
#include "engine/core/filters/filter_detail.h"
#include "engine/core/filters/zlib_end.h"

namespace tavex {
namespace {

std::atomic<uint32_t> gWorkerSetting{0};

enum class JobState : uint8_t { kWaiting, kRunning, kDone, kClosed };

// One stream's compression. Until the job is done only the thread running
// it touches its output; after that only the document's thread. A closed
// job's result was taken or dropped.
struct DeflateJob {
  CosObject* stream;
  const uint8_t* data;
  uint32_t size;
  JobState state;
  int result;
  uint8_t* output;  // from malloc: the engine's allocator is the document's thread's
  uint32_t outputSize;
};

// Where a thread's encoder writes: one block per thread, kept from job to
// job and large enough for zlib's bound on the output (known in advance
// within a few bytes), so that each result is then copied once into a
// block of its exact size and no slack is left behind in memory.
struct Scratch {
  uint8_t* data = nullptr;
  uint64_t size = 0;
  uint64_t capacity = 0;
  bool overflow = false;
  ~Scratch() { std::free(data); }
};

// One stream's decoding ahead of its reader: a copy of its Flate data, so
// that the stream may change or go meanwhile, and the plain bytes made of
// it. Ownership of the two passes as for DeflateJob.
struct InflateJob {
  const CosObject* stream;
  uint8_t* input;  // from malloc
  uint32_t inputSize;
  JobState state;
  bool decoded;  // the data ended where its Flate stream did
  uint8_t* output;  // from malloc
  uint32_t outputSize;
};

// What one decoding ahead may make: a bigger one is left to the reader,
// whose own limits then apply.
constexpr uint32_t kInflateAheadLimit = 64u << 20;
// The decodings held at one time: some are never asked for.
constexpr size_t kInflateAheadJobs = 32;

}  // namespace

// Jobs are numbered in the order handed over; closed jobs leave the front
// of the queue, whose first job has the number base.
struct DeflateAhead {
  EngineContext* context = nullptr;
  std::deque<DeflateJob> jobs;
  uint64_t base = 0;
  std::unordered_map<const CosObject*, uint64_t> open;  // stream → job number
  std::mutex mutex;
  std::condition_variable work;      // a job was handed over, or stopping
  std::condition_variable finished;  // a job is done
  uint64_t next = 0;       // no job before this one is still waiting
  uint64_t released = 0;   // the workers take no job from this one on
  // Decodings, numbered and queued the same way; the workers take them
  // first, as the document's thread is soon to wait for them.
  std::deque<InflateJob> inflateJobs;
  uint64_t inflateBase = 0;
  uint64_t inflateNext = 0;
  std::unordered_map<const CosObject*, uint64_t> inflating;  // stream → job number
  uint64_t openBytes = 0;  // plain bytes of the jobs not closed
  bool stopping = false;
  std::vector<std::thread> workers;

  DeflateJob& Job(uint64_t number) { return jobs[static_cast<size_t>(number - base)]; }
  uint64_t End() const { return base + jobs.size(); }
  void DropClosedFront() {
    while (!jobs.empty() && jobs.front().state == JobState::kClosed) {
      jobs.pop_front();
      ++base;
    }
    if (next < base) next = base;
  }
  InflateJob& Inflation(uint64_t number) {
    return inflateJobs[static_cast<size_t>(number - inflateBase)];
  }
  uint64_t InflateEnd() const { return inflateBase + inflateJobs.size(); }
  // Frees what a decoding holds and closes it; never while it runs.
  void CloseInflation(InflateJob& job) {
    std::free(std::exchange(job.input, nullptr));
    std::free(std::exchange(job.output, nullptr));
    job.state = JobState::kClosed;
    while (!inflateJobs.empty() && inflateJobs.front().state == JobState::kClosed) {
      inflateJobs.pop_front();
      ++inflateBase;
    }
    if (inflateNext < inflateBase) inflateNext = inflateBase;
  }
};

namespace {

void AppendOutput(void* user, const uint8_t* bytes, uint32_t count) {
  auto& scratch = *static_cast<Scratch*>(user);
  if (scratch.size + count > scratch.capacity) {
    // Past zlib's bound, which it never passes; grown all the same.
    const uint64_t capacity = std::max(scratch.size + count, 2 * scratch.capacity);
    void* grown = scratch.overflow ? nullptr : std::realloc(scratch.data, capacity);
    if (!grown) {
      scratch.overflow = true;
      return;
    }
    scratch.data = static_cast<uint8_t*>(grown);
    scratch.capacity = capacity;
  }
  std::memcpy(scratch.data + scratch.size, bytes, count);
  scratch.size += count;
}

// Runs on a worker or on the document's thread; takes no lock and raises
// nothing. zlib's state and the result come from malloc: the engine's
// allocator is the document's thread's alone.
void RunJob(DeflateJob& job, Scratch& scratch) {
  job.result = Z_MEM_ERROR;
  const uint64_t bound = compressBound(job.size);
  if (scratch.capacity < bound) {
    void* grown = std::realloc(scratch.data, bound);
    if (!grown) return;
    scratch.data = static_cast<uint8_t*>(grown);
    scratch.capacity = bound;
  }
  uint8_t chunk[kFlateBufferSize];
  // The same layouts, tried in the same order, as FlateEncode's: the bytes
  // written do not depend on where they were compressed.
  for (int memoryLevel : kFlateMemoryLevels) {
    scratch.size = 0;
    scratch.overflow = false;
    z_stream zlib;
    std::memset(&zlib, 0, sizeof zlib);
    const int result = FlateDeflateBytes(&zlib, job.data, job.size, memoryLevel, chunk,
                                         AppendOutput, &scratch);
    if (result != Z_STREAM_END) {
      job.result = result;
      return;
    }
    if (scratch.overflow || scratch.size > UINT32_MAX) return;
    if (!FlateLayoutStalls(job.size, scratch.data, static_cast<uint32_t>(scratch.size))) break;
  }
  job.output = static_cast<uint8_t*>(std::malloc(scratch.size));
  if (!job.output) return;
  std::memcpy(job.output, scratch.data, scratch.size);
  job.outputSize = static_cast<uint32_t>(scratch.size);
  job.result = Z_STREAM_END;
}

// Inflates a whole Flate stream into memory of its own; like RunJob, on
// any thread, without a lock, raising nothing. Anything but data ending
// where its Flate stream ends is left to the reader's own decoder, which
// then fails or succeeds as it always does.
void RunInflation(InflateJob& job, Scratch& scratch) {
  job.decoded = false;
  z_stream zlib;
  std::memset(&zlib, 0, sizeof zlib);
  if (inflateInit(&zlib) != Z_OK) return;
  const ZlibEnd<inflateEnd> end(&zlib);
  zlib.next_in = job.input;
  zlib.avail_in = job.inputSize;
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

void WorkerLoop(DeflateAhead* ahead) {
  Scratch scratch;
  std::unique_lock<std::mutex> lock(ahead->mutex);
  for (;;) {
    if (ahead->stopping) return;
    if (InflateJob* inflation = NextInflation(ahead)) {
      inflation->state = JobState::kRunning;
      lock.unlock();
      RunInflation(*inflation, scratch);
      lock.lock();
      inflation->state = JobState::kDone;
      ahead->finished.notify_all();
      continue;
    }
    while (ahead->next < ahead->released &&
           ahead->Job(ahead->next).state != JobState::kWaiting) {
      ++ahead->next;
    }
    if (ahead->stopping) return;
    if (ahead->next >= ahead->released) {
      ahead->work.wait(lock);
      continue;
    }
    DeflateJob& job = ahead->Job(ahead->next++);
    job.state = JobState::kRunning;
    lock.unlock();
    RunJob(job, scratch);
    lock.lock();
    job.state = JobState::kDone;
    ahead->finished.notify_all();
  }
}

uint32_t WorkerCount() {
  const uint32_t setting = gWorkerSetting.load();
  return setting != 0 ? setting : std::max(1u, std::thread::hardware_concurrency());
}

// The document's workers, started on first use; null when they cannot be.
DeflateAhead* Workers(EngineDocument* document) {
  if (document->deflateAhead) return document->deflateAhead;
  const uint32_t count = WorkerCount();
  if (count < 2) return nullptr;
  DeflateAhead* ahead = nullptr;
  try {
    ahead = new DeflateAhead;
    ahead->context = document->context;
    ahead->workers.reserve(count);
  } catch (...) {
    delete ahead;
    return nullptr;
  }
  for (uint32_t i = 0; i < count; ++i) {
    try {
      ahead->workers.emplace_back(WorkerLoop, ahead);
    } catch (...) {
      break;  // fewer workers; the document's thread does any job none began
    }
  }
  document->deflateAhead = ahead;
  return ahead;
}

// Waits until the job is done, doing it on this thread when no worker has
// begun it; the caller holds the lock.
void Finish(DeflateAhead* ahead, DeflateJob& job, std::unique_lock<std::mutex>& lock) {
  if (job.state == JobState::kWaiting) {
    job.state = JobState::kRunning;
    lock.unlock();
    Scratch scratch;
    RunJob(job, scratch);
    lock.lock();
    job.state = JobState::kDone;
  } else {
    ahead->finished.wait(lock, [&] { return job.state == JobState::kDone; });
  }
}

// A Memory stream of the context holding the bytes, which it takes over:
// adopted as they are when the context allocates with malloc, else copied.
EngineStream* OutputStream(EngineContext* context, uint8_t* bytes, uint32_t size) {
  const bool plainMemory = !context->allocate && !context->reallocate && !context->free;
  EngineStream* stream = EngineTry(
      context, [&] { return StreamNewMemory(context, plainMemory ? 0 : size); },
      [&] { std::free(bytes); });
  if (plainMemory) {
    stream->memory = MemoryPayload{bytes, size, size, 0};
    return stream;
  }
  EngineFinally(
      context,
      [&] {
        EngineTry(
            context, [&] { StreamWrite(stream, bytes, size); }, [&] { StreamClose(stream); });
      },
      [&] { std::free(bytes); });
  StreamSeek(stream, 0);
  return stream;
}

}  // namespace

bool DeflateAheadStart(EngineDocument* document) { return Workers(document) != nullptr; }

bool DeflateAheadSubmit(EngineDocument* document, CosObject* stream) {
  DeflateAhead* ahead = Workers(document);
  if (!ahead) return false;
  EngineStream* data = stream->stream.data;
  const uint32_t size = StreamGetSize(data);
  {
    const std::lock_guard<std::mutex> lock(ahead->mutex);
    if (ahead->open.count(stream)) return true;
  }
  const std::lock_guard<std::mutex> lock(ahead->mutex);
  try {
    // Registered first: a job no one can find could outlive its stream.
    ahead->open.emplace(stream, ahead->End());
    try {
      ahead->jobs.push_back(
          DeflateJob{stream, StreamGetBuffer(data), size, JobState::kWaiting, Z_OK, nullptr, 0});
    } catch (...) {
      ahead->open.erase(stream);
      throw;
    }
  } catch (...) {
    return false;  // without memory for the bookkeeping the stream just waits
  }
  ahead->openBytes += size;
  // The newest stream is held back until the document's thread moves on:
  // a page's old content is marked and then leaves the page at once, and
  // what no page shows any more need not be compressed at all.
  if (ahead->released < ahead->End() - 1) {
    ahead->released = ahead->End() - 1;
    ahead->work.notify_one();
  }
  return true;
}

void DeflateAheadPark(EngineDocument* document, CosObject* stream) {
  DeflateAhead* ahead = document->deflateAhead;
  if (!ahead) return;
  const std::lock_guard<std::mutex> lock(ahead->mutex);
  const auto found = ahead->open.find(stream);
  if (found == ahead->open.end()) return;
  DeflateJob& job = ahead->Job(found->second);
  if (job.state != JobState::kWaiting) return;
  ahead->open.erase(found);
  job.state = JobState::kClosed;
  ahead->openBytes -= job.size;
}

void DeflateAheadSubmitWaiting(EngineDocument* document) {
  for (uint32_t i = 1; i < document->xrefCount; ++i) {
    const XrefEntry& entry = document->xrefTable[i];
    CosObject* object = entry.loaded ? entry.object : nullptr;
    if (!object || object->kind != kCosStream || !object->stream.deflateLater) continue;
    if (!DeflateAheadSubmit(document, object)) return;
  }
  DeflateAhead* ahead = document->deflateAhead;
  if (!ahead) return;
  const std::lock_guard<std::mutex> lock(ahead->mutex);
  ahead->released = ahead->End();
  ahead->work.notify_all();
}

void DeflateAheadHarvest(EngineDocument* document, uint64_t limit) {
  DeflateAhead* ahead = document->deflateAhead;
  if (!ahead) return;
  for (;;) {
    CosObject* stream = nullptr;
    uint64_t number = 0;
    {
      const std::lock_guard<std::mutex> lock(ahead->mutex);
      ahead->DropClosedFront();
      if (ahead->jobs.empty()) return;
      const DeflateJob& oldest = ahead->jobs.front();
      if (ahead->base >= ahead->released) return;  // held back: may yet be parked
      if (oldest.state != JobState::kDone && ahead->openBytes <= limit) return;
      stream = oldest.stream;
      number = ahead->base;
    }
    CosStreamSettle(stream);
    const std::lock_guard<std::mutex> lock(ahead->mutex);
    if (ahead->base == number && !ahead->jobs.empty() &&
        ahead->jobs.front().state != JobState::kClosed) {
      return;  // the stream was not the job's to settle; leave it to the save
    }
  }
}

EngineStream* DeflateAheadTake(DeflateAhead* ahead, CosObject* stream) {
  uint8_t* output = nullptr;
  uint32_t size = 0;
  int result = Z_OK;
  {
    std::unique_lock<std::mutex> lock(ahead->mutex);
    const auto found = ahead->open.find(stream);
    if (found == ahead->open.end()) return nullptr;
    DeflateJob& job = ahead->Job(found->second);
    ahead->open.erase(found);
    Finish(ahead, job, lock);
    output = std::exchange(job.output, nullptr);
    size = job.outputSize;
    result = job.result;
    job.state = JobState::kClosed;
    ahead->openBytes -= job.size;
  }
  if (result != Z_STREAM_END) {
    std::free(output);
    RaiseZlibError(ahead->context, result, err::kFlate);
  }
  return OutputStream(ahead->context, output, size);
}

void DeflateAheadForget(DeflateAhead* ahead, CosObject* stream) {
  std::unique_lock<std::mutex> lock(ahead->mutex);
  const auto found = ahead->open.find(stream);
  if (found == ahead->open.end()) return;
  DeflateJob& job = ahead->Job(found->second);
  ahead->open.erase(found);
  if (job.state == JobState::kRunning) {
    ahead->finished.wait(lock, [&] { return job.state == JobState::kDone; });
  }
  std::free(std::exchange(job.output, nullptr));
  job.state = JobState::kClosed;
  ahead->openBytes -= job.size;
}

void DeflateAheadStop(EngineDocument* document) {
  DeflateAhead* ahead = document->deflateAhead;
  if (!ahead) return;
  {
    const std::lock_guard<std::mutex> lock(ahead->mutex);
    ahead->stopping = true;
  }
  ahead->work.notify_all();
  for (std::thread& worker : ahead->workers) worker.join();
  for (DeflateJob& job : ahead->jobs) std::free(job.output);
  for (InflateJob& job : ahead->inflateJobs) {
    std::free(job.input);
    std::free(job.output);
  }
  document->deflateAhead = nullptr;
  delete ahead;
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
    if (same && job.state == JobState::kWaiting) {
      job.state = JobState::kRunning;
      lock.unlock();
      Scratch scratch;
      RunInflation(job, scratch);
      lock.lock();
      job.state = JobState::kDone;
    } else if (job.state == JobState::kRunning) {
      ahead->finished.wait(lock, [&] { return job.state == JobState::kDone; });
    }
    if (same && job.decoded) {
      output = std::exchange(job.output, nullptr);
      size = job.outputSize;
    }
    ahead->CloseInflation(job);
  }
  return output ? OutputStream(ahead->context, output, size) : nullptr;
}

void SetSaveDeflateWorkers(uint32_t count) { gWorkerSetting.store(count); }

}  // namespace tavex
