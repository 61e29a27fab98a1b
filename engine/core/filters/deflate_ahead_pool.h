// The pool behind deflate_ahead_detail.h: the jobs, their queues and the
// worker threads, shared by the compression (deflate_ahead.cpp) and the
// decoding (inflate_ahead.cpp) that run ahead on them. Everything here is
// guarded by the pool's mutex unless it says otherwise.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/document/document.h"

namespace tavex {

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

// The document's workers, started on first use; null when they cannot be.
DeflateAhead* Workers(EngineDocument* document);

// Waits until the job is done, doing it on this thread when no worker has
// begun it; the caller holds the lock.
template <class Job>
void Finish(DeflateAhead* ahead, Job& job, std::unique_lock<std::mutex>& lock,
            void (*run)(Job&, Scratch&)) {
  if (job.state == JobState::kWaiting) {
    job.state = JobState::kRunning;
    lock.unlock();
    Scratch scratch;
    run(job, scratch);
    lock.lock();
    job.state = JobState::kDone;
  } else {
    ahead->finished.wait(lock, [&] { return job.state == JobState::kDone; });
  }
}

// A Memory stream of the context holding the bytes, which it takes over:
// adopted as they are when the context allocates with malloc, else copied.
EngineStream* OutputStream(EngineContext* context, uint8_t* bytes, uint32_t size);

// For the workers: the oldest decoding no one has begun, or null, and the
// decoding itself (inflate_ahead.cpp).
InflateJob* NextInflation(DeflateAhead* ahead);
void RunInflation(InflateJob& job, Scratch& scratch);

}  // namespace tavex
