// The compression of a save, run ahead of its writer: every stream marked
// by CosStreamFlateEncodeLater is compressed on a few worker threads, one
// per core, in the order of the cross-reference table, while the writer
// works through the objects. The writer takes each result when it reaches
// the stream (CosStreamSettle) and writes it as it would have written the
// stream compressed on its own thread, so the file's bytes do not depend
// on the workers. The workers touch nothing of the engine: each reads the
// plain bytes of one stream and compresses them into memory of its own;
// only the saving thread changes the document, and a worker's failure is
// raised on it when the result is taken.
#pragma once

#include <cstdint>

#include "engine/core/objects/cos.h"

namespace tavex {

struct DeflateAhead;

// Starts the workers for the streams of the document that wait (for a save,
// or for DeflateWaitingStreams) and makes them reachable through the
// document's deflateAhead; stops and joins them, dropping any result not
// taken, when it goes out of scope (also when the save raises). Nothing
// starts when fewer than two streams wait or only one thread is to run:
// each stream is then compressed on the thread that needs it.
class DeflateAheadScope {
 public:
  explicit DeflateAheadScope(EngineDocument* document);
  ~DeflateAheadScope();
  DeflateAheadScope(const DeflateAheadScope&) = delete;
  DeflateAheadScope& operator=(const DeflateAheadScope&) = delete;

 private:
  EngineDocument* document_;
};

// The compressed data made for the stream, as a new Memory stream the
// caller owns; null when no worker was given the stream. A job no worker
// has begun is done on the calling thread; a worker's zlib failure is
// raised here (2 "Not Enough Memory" or 0x1001c "Flate").
EngineStream* DeflateAheadTake(DeflateAhead* ahead, CosObject* stream);
// Waits until no worker reads the stream's data and drops its result.
void DeflateAheadForget(DeflateAhead* ahead, CosObject* stream);

// Compresses every waiting stream of the document now, on the workers.
void DeflateWaitingStreams(EngineDocument* document);

// How many workers a save starts: 0 (the default) one per core, 1 none, so
// that the save compresses on its own thread as it did before workers.
// For tests that compare the two.
void SetSaveDeflateWorkers(uint32_t count);

}  // namespace tavex
