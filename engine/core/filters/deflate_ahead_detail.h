// The compression of waiting streams on worker threads, ahead of whoever
// needs the data, and the decoding of page content ahead of the canvases
// that will open on it. Every stream marked by CosStreamFlateEncodeLater is
// handed to a few workers (one per core) that the document starts on first
// use and stops when it is freed, the newest held back until the next one
// comes, since it may still leave its page; a save hands over whatever
// still waits, in table order, and its writer takes each result when it
// reaches the stream (CosStreamSettle), writing it as it would have written
// the stream compressed on its own thread, so the file's bytes do not
// depend on the workers. The workers touch nothing of the engine: each reads the plain
// bytes of one stream and compresses them into memory of its own with the
// engine's one Flate encoder; only the document's own thread installs the
// results, and a worker's failure is raised there.
#pragma once

#include <cstdint>

#include "engine/core/objects/cos.h"

namespace tavex {

struct DeflateAhead;

// Starts the document's workers unless they run; false when only one
// thread is to run.
bool DeflateAheadStart(EngineDocument* document);
// Hands a marked stream to the document's workers, starting them when none
// run. Returns false, doing nothing, when only one thread is to run.
bool DeflateAheadSubmit(EngineDocument* document, CosObject* stream);
// Hands over every marked stream of the table not yet handed over, and
// lets the workers start on all of them.
void DeflateAheadSubmitWaiting(EngineDocument* document);
// Takes back a stream no worker has begun: it stays marked, and is
// compressed when its data is next needed or a save hands it over again.
// For a stream that leaves the page showing it, which may well be written
// nowhere.
void DeflateAheadPark(EngineDocument* document, CosObject* stream);
// Installs the results the workers have finished, oldest first, without
// waiting; then, while the plain bytes handed over and not yet installed
// pass limit, waits for the oldest. So the plain data of many pages never
// piles up in memory.
void DeflateAheadHarvest(EngineDocument* document, uint64_t limit);

// The compressed data made for the stream, as a new Memory stream the
// caller owns; null when the workers were never given the stream. A job no
// worker has begun is done on the calling thread; a worker's zlib failure
// is raised here (2 "Not Enough Memory" or 0x1001c "Flate").
EngineStream* DeflateAheadTake(DeflateAhead* ahead, CosObject* stream);
// Waits until no worker reads the stream's data and drops its result.
void DeflateAheadForget(DeflateAhead* ahead, CosObject* stream);
// Starts decoding a stream's Flate data (a copy of it) on the workers, for
// a reader expected to want the plain data soon. Does nothing without
// workers, for data not in memory, or when enough decodings wait.
void InflateAheadSubmit(EngineDocument* document, CosObject* stream);
// The plain data decoded ahead from the Flate data the stream holds now,
// as a new Memory stream the caller owns (a decoding no worker has begun
// is done here); null when there is none, and the caller decodes the
// stream itself.
EngineStream* InflateAheadTake(EngineDocument* document, CosObject* stream);

// Stops and joins the document's workers and drops every result not taken;
// the streams keep waiting. Never raises.
void DeflateAheadStop(EngineDocument* document);

// How many workers a document starts: 0 (the default) one per CPU the
// process may use (UsableCpuCount), 1 none, so that every stream is
// compressed on the document's own thread as before there were workers.
// For tests that compare the two.
void SetSaveDeflateWorkers(uint32_t count);

}  // namespace tavex
