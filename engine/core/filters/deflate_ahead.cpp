/*
 * Compresses streams marked for later Flate encoding on a pool of worker threads and hands each
 * result back to the document's thread. Workers starts the pool lazily on the first submission,
 * and each thread runs WorkerLoop, which takes decodings first and then the oldest waiting
 * compression below released. Submit queues a job and releases all but the newest, Park closes a
 * job no worker has begun, and Harvest settles the oldest jobs through CosStreamSettle, which
 * reaches DeflateAheadTake. Every queue field changes only under the pool's mutex, and RunJob
 * itself runs unlocked. Stop joins the threads and frees any output not taken.
 */
#include "engine/core/filters/deflate_ahead_detail.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/core/base/usable_cpus.h"
#include "engine/core/filters/deferred_deflate.h"
#include "engine/core/filters/deflate_ahead_pool.h"
#include "engine/core/filters/filter_detail.h"

namespace tavex {
namespace {

// Zero means one worker per usable CPU; the value is atomic because a store here and a load in
// Workers may come from different threads.
std::atomic<uint32_t> gWorkerSetting{0};

// The sink FlateDeflateBytes writes into. Growth at least doubles: with capacity 100, size 90 and
// 30 more bytes, capacity becomes max(120, 200) = 200. Once overflow is set, later chunks are
// dropped and RunJob rejects the whole attempt.
void AppendOutput(void* user, const uint8_t* bytes, uint32_t count) {
  auto& scratch = *static_cast<Scratch*>(user);
  if (scratch.size + count > scratch.capacity) {
    // Past zlib's bound, which it never passes; grown all the same.
    const uint64_t capacity = std::max(scratch.size + count, 2 * scratch.capacity);
    // After an overflow no realloc is tried again, so the data already held stays intact.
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
  // Preset so that every early return below reports a memory failure, which DeflateAheadTake
  // raises on the document's thread.
  job.result = Z_MEM_ERROR;
  const uint64_t bound = compressBound(job.size);
  // The scratch block only grows and is kept across jobs, so a large stream leaves a large block
  // for the rest of this thread's life; a failed realloc leaves the old block and its capacity
  // untouched.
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
    // Each layout starts from an empty buffer, discarding what a rejected layout wrote.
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
    // Output longer than UINT32_MAX cannot be recorded in outputSize, so it counts as a memory
    // failure.
    if (scratch.overflow || scratch.size > UINT32_MAX) return;
    // When FlateLayoutStalls rejects this output, the next memory level is tried; if every level
    // is rejected, the last attempt's bytes are kept.
    if (!FlateLayoutStalls(job.size, scratch.data, static_cast<uint32_t>(scratch.size))) break;
  }
  // A failed malloc leaves result at Z_MEM_ERROR, with output still null.
  job.output = static_cast<uint8_t*>(std::malloc(scratch.size));
  if (!job.output) return;
  std::memcpy(job.output, scratch.data, scratch.size);
  job.outputSize = static_cast<uint32_t>(scratch.size);
  job.result = Z_STREAM_END;
}

// The lock is held except while a job runs. The job's state changes under the lock, and that is
// what stops Take, Forget or Finish from running the same job twice.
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
    // Job(next) is valid because DropClosedFront raises next to base; parked, running and closed
    // jobs are skipped here.
    while (ahead->next < ahead->released &&
           ahead->Job(ahead->next).state != JobState::kWaiting) {
      ++ahead->next;
    }
    if (ahead->stopping) return;
    if (ahead->next >= ahead->released) {
      // Woken by Submit, SubmitWaiting or Stop; a spurious wakeup simply goes round the loop
      // again.
      ahead->work.wait(lock);
      continue;
    }
    // The reference survives unlocking: deque push_back and pop_front keep references to other
    // elements valid, and DropClosedFront pops only closed jobs, never this running one.
    DeflateJob& job = ahead->Job(ahead->next++);
    job.state = JobState::kRunning;
    lock.unlock();
    RunJob(job, scratch);
    lock.lock();
    job.state = JobState::kDone;
    ahead->finished.notify_all();
  }
}

// One worker per CPU the process may use, not per core of the machine: a
// process held to two CPUs gains nothing from more threads.
uint32_t WorkerCount() {
  // A setting of 1 gives a count below 2, so Workers starts no pool.
  const uint32_t setting = gWorkerSetting.load();
  return setting != 0 ? setting : UsableCpuCount();
}

}  // namespace

// An existing pool is returned even if the setting has changed since. If no thread can be started,
// the pool is still installed, and Finish does its jobs on the document's thread.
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

EngineStream* OutputStream(EngineContext* context, uint8_t* bytes, uint32_t size) {
  // With no custom allocator the context uses malloc, so the worker's block is adopted without
  // copying.
  const bool plainMemory = !context->allocate && !context->reallocate && !context->free;
  // If the Memory stream cannot be made, the bytes are freed before the error goes on.
  EngineStream* stream = EngineTry(
      context, [&] { return StreamNewMemory(context, plainMemory ? 0 : size); },
      [&] { std::free(bytes); });
  if (plainMemory) {
    stream->memory = MemoryPayload{bytes, size, size, 0};
    return stream;
  }
  // The bytes are freed whether or not the copy succeeds, and the stream is closed if writing
  // fails.
  EngineFinally(
      context,
      [&] {
        EngineTry(
            context, [&] { StreamWrite(stream, bytes, size); }, [&] { StreamClose(stream); });
      },
      [&] { std::free(bytes); });
  // Rewound so that readers start at the first compressed byte.
  StreamSeek(stream, 0);
  return stream;
}

bool DeflateAheadStart(EngineDocument* document) { return Workers(document) != nullptr; }

bool DeflateAheadSubmit(EngineDocument* document, CosObject* stream) {
  DeflateAhead* ahead = Workers(document);
  if (!ahead) return false;
  EngineStream* data = stream->stream.data;
  const uint32_t size = StreamGetSize(data);
  {
    const std::lock_guard<std::mutex> lock(ahead->mutex);
    // A stream already queued keeps its one job; SubmitWaiting relies on this when it hands the
    // table over again.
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
  // Counts plain bytes until Take, Park or Forget closes the job; Harvest compares this total with
  // its limit.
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
  // A running or finished job stays open and is taken when the stream is settled. A closed job
  // stays in the deque until it reaches the front.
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
    // Stops at the first stream it cannot hand over; the rest wait and are encoded on the
    // document's thread when settled.
    if (!DeflateAheadSubmit(document, object)) return;
  }
  DeflateAhead* ahead = document->deflateAhead;
  if (!ahead) return;
  const std::lock_guard<std::mutex> lock(ahead->mutex);
  // Releases the newest job too, since a save will write it.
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
      // With limit 1 MiB, 1.5 MiB open and the oldest job still running, the loop goes on, and
      // settling then waits for it in Finish.
      if (oldest.state != JobState::kDone && ahead->openBytes <= limit) return;
      stream = oldest.stream;
      number = ahead->base;
    }
    // The lock is released first, because settling reaches DeflateAheadTake, which locks the mutex
    // itself.
    CosStreamSettle(stream);
    const std::lock_guard<std::mutex> lock(ahead->mutex);
    // If the front job is still open after settling, looping would settle the same stream again
    // and again.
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
    // Parked, forgotten or never handed over: the caller compresses the stream itself.
    if (found == ahead->open.end()) return nullptr;
    DeflateJob& job = ahead->Job(found->second);
    ahead->open.erase(found);
    Finish(ahead, job, lock, RunJob);
    // Taken out of the job so that Stop does not free it a second time.
    output = std::exchange(job.output, nullptr);
    size = job.outputSize;
    result = job.result;
    job.state = JobState::kClosed;
    ahead->openBytes -= job.size;
  }
  // Raised only after the lock is released, with the failed output freed.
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
  // A waiting job is closed without waiting: workers check its state under the lock, so none will
  // start it.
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
    // Set under the lock so that a worker between its check and its wait cannot miss the
    // notification.
    ahead->stopping = true;
  }
  ahead->work.notify_all();
  for (std::thread& worker : ahead->workers) worker.join();
  // After the join no thread touches the jobs; the streams stay marked, and later settling
  // compresses them on the document's thread.
  for (DeflateJob& job : ahead->jobs) std::free(job.output);
  for (InflateJob& job : ahead->inflateJobs) {
    std::free(job.input);
    std::free(job.output);
  }
  document->deflateAhead = nullptr;
  delete ahead;
}

// Affects only documents whose workers start later; a running pool keeps its size.
void SetSaveDeflateWorkers(uint32_t count) { gWorkerSetting.store(count); }

}  // namespace tavex
