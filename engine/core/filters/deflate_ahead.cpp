#include "engine/core/filters/deflate_ahead_detail.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/document/document.h"
#include "engine/core/filters/deferred_deflate.h"
#include "engine/core/filters/filter_detail.h"

namespace tavex {
namespace {

std::atomic<uint32_t> gWorkerSetting{0};

enum class JobState : uint8_t { kWaiting, kRunning, kDone };

// One stream's compression. Until the job is done only the thread running
// it touches its output; after that only the saving thread.
struct DeflateJob {
  CosObject* stream;
  const uint8_t* data;
  uint32_t size;
  JobState state;
  int result;
  uint8_t* output;  // from malloc: the workers stay off the engine's allocator
  uint32_t outputSize;
  uint32_t outputCapacity;
};

}  // namespace

struct DeflateAhead {
  EngineContext* context = nullptr;
  std::vector<DeflateJob> jobs;  // in table order
  std::unordered_map<const CosObject*, uint32_t> index;
  std::mutex mutex;
  std::condition_variable finished;
  uint32_t next = 0;  // no job before this one is still waiting
  bool stopping = false;
  std::vector<std::thread> workers;
};

namespace {

// The compressed size is known within a few bytes in advance (zlib's bound
// for its default settings), so the output is one block, grown only should
// the encoder ever exceed it and trimmed to size at the end.
void AppendOutput(void* user, const uint8_t* bytes, uint32_t count) {
  auto& job = *static_cast<DeflateJob*>(user);
  if (!job.output) return;
  const uint64_t needed = uint64_t{job.outputSize} + count;
  if (needed > job.outputCapacity) {
    const uint64_t capacity = std::min<uint64_t>(std::max(needed, 2 * uint64_t{job.outputCapacity}),
                                                 UINT32_MAX);
    void* grown = needed <= UINT32_MAX ? std::realloc(job.output, capacity) : nullptr;
    if (!grown) {
      std::free(job.output);
      job.output = nullptr;
      return;
    }
    job.output = static_cast<uint8_t*>(grown);
    job.outputCapacity = static_cast<uint32_t>(capacity);
  }
  std::memcpy(job.output + job.outputSize, bytes, count);
  job.outputSize += count;
}

// Runs on a worker or on the saving thread; takes no lock and raises nothing.
void RunJob(DeflateJob& job) {
  const uint64_t bound = std::min<uint64_t>(compressBound(job.size), UINT32_MAX);
  job.outputCapacity = static_cast<uint32_t>(bound);
  job.outputSize = 0;
  job.output = static_cast<uint8_t*>(std::malloc(job.outputCapacity));
  if (!job.output) {
    job.result = Z_MEM_ERROR;
    return;
  }
  uint8_t chunk[kFlateBufferSize];
  z_stream zlib;
  std::memset(&zlib, 0, sizeof zlib);
  job.result = FlateDeflateBytes(&zlib, job.data, job.size, chunk, AppendOutput, &job);
  if (!job.output) {
    job.result = Z_MEM_ERROR;
  } else if (job.outputSize < job.outputCapacity) {
    if (void* trimmed = std::realloc(job.output, job.outputSize)) {
      job.output = static_cast<uint8_t*>(trimmed);
    }
  }
}

void WorkerLoop(DeflateAhead* ahead) {
  std::unique_lock<std::mutex> lock(ahead->mutex);
  for (;;) {
    while (ahead->next < ahead->jobs.size() &&
           ahead->jobs[ahead->next].state != JobState::kWaiting) {
      ++ahead->next;
    }
    if (ahead->stopping || ahead->next == ahead->jobs.size()) return;
    DeflateJob& job = ahead->jobs[ahead->next++];
    job.state = JobState::kRunning;
    lock.unlock();
    RunJob(job);
    lock.lock();
    job.state = JobState::kDone;
    ahead->finished.notify_all();
  }
}

bool Waits(const XrefEntry& entry) {
  const CosObject* object = entry.loaded ? entry.object : nullptr;
  return object && object->kind == kCosStream && object->stream.deflateLater &&
         object->stream.data->kind == kStreamMemory;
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

DeflateAheadScope::DeflateAheadScope(EngineDocument* document) : document_(document) {
  uint32_t workers = gWorkerSetting.load();
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
  if (workers < 2) return;
  uint32_t waiting = 0;
  for (uint32_t i = 1; i < document->xrefCount; ++i) waiting += Waits(document->xrefTable[i]);
  if (waiting < 2) return;
  DeflateAhead* ahead = nullptr;
  try {
    ahead = new DeflateAhead;
    ahead->context = document->context;
    ahead->jobs.reserve(waiting);
    ahead->index.reserve(waiting);
    for (uint32_t i = 1; i < document->xrefCount; ++i) {
      if (!Waits(document->xrefTable[i])) continue;
      CosObject* stream = document->xrefTable[i].object;
      EngineStream* data = stream->stream.data;
      ahead->index.emplace(stream, static_cast<uint32_t>(ahead->jobs.size()));
      ahead->jobs.push_back(DeflateJob{stream, StreamGetBuffer(data), StreamGetSize(data),
                                       JobState::kWaiting, Z_OK, nullptr, 0, 0});
    }
    ahead->workers.reserve(std::min(workers, waiting));
  } catch (...) {
    // Without memory for the bookkeeping the writer compresses on its own.
    delete ahead;
    return;
  }
  for (uint32_t i = 0; i < std::min(workers, waiting); ++i) {
    try {
      ahead->workers.emplace_back(WorkerLoop, ahead);
    } catch (...) {
      break;  // fewer workers; the saving thread does any job none began
    }
  }
  document->deflateAhead = ahead;
}

DeflateAheadScope::~DeflateAheadScope() {
  DeflateAhead* ahead = document_->deflateAhead;
  if (!ahead) return;
  {
    const std::lock_guard<std::mutex> lock(ahead->mutex);
    ahead->stopping = true;
  }
  for (std::thread& worker : ahead->workers) worker.join();
  for (DeflateJob& job : ahead->jobs) std::free(job.output);
  document_->deflateAhead = nullptr;
  delete ahead;
}

EngineStream* DeflateAheadTake(DeflateAhead* ahead, CosObject* stream) {
  DeflateJob* job = nullptr;
  {
    std::unique_lock<std::mutex> lock(ahead->mutex);
    const auto found = ahead->index.find(stream);
    if (found == ahead->index.end()) return nullptr;
    job = &ahead->jobs[found->second];
    ahead->index.erase(found);
    if (job->state == JobState::kWaiting) {
      job->state = JobState::kRunning;
      lock.unlock();
      RunJob(*job);
      lock.lock();
      job->state = JobState::kDone;
    } else {
      ahead->finished.wait(lock, [&] { return job->state == JobState::kDone; });
    }
  }
  uint8_t* output = std::exchange(job->output, nullptr);
  if (job->result != Z_STREAM_END) {
    std::free(output);
    RaiseZlibError(ahead->context, job->result, err::kFlate);
  }
  return OutputStream(ahead->context, output, job->outputSize);
}

void DeflateAheadForget(DeflateAhead* ahead, CosObject* stream) {
  std::unique_lock<std::mutex> lock(ahead->mutex);
  const auto found = ahead->index.find(stream);
  if (found == ahead->index.end()) return;
  DeflateJob& job = ahead->jobs[found->second];
  ahead->index.erase(found);
  if (job.state == JobState::kWaiting) {
    job.state = JobState::kDone;  // no worker will begin it
  } else {
    ahead->finished.wait(lock, [&] { return job.state == JobState::kDone; });
  }
  std::free(std::exchange(job.output, nullptr));
}

void DeflateWaitingStreams(EngineDocument* document) {
  const DeflateAheadScope ahead(document);
  for (uint32_t i = 1; i < document->xrefCount; ++i) {
    const XrefEntry& entry = document->xrefTable[i];
    if (entry.loaded && entry.object) CosStreamSettle(entry.object);
  }
}

void SetSaveDeflateWorkers(uint32_t count) { gWorkerSetting.store(count); }

}  // namespace tavex
