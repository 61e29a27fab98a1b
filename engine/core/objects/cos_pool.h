// Where a document's Cos objects live: slabs of the document's own, so that
// the hundreds of thousands of small objects of a large file cost no
// allocator bookkeeping each, a freed object is reused at once, and the
// memory goes back in a few blocks when the document is released.
#pragma once

#include <cstdint>

namespace tavex {

struct CosObject;
struct EngineDocument;
struct CosObjectSlab;

struct CosObjectPool {
  CosObject* free;       // freed objects, linked through their first field
  CosObjectSlab* slabs;  // every slab, newest first
  uint32_t nextSlabSize;  // objects in the next slab: grows with the document
};

// Room for one object, not cleared; raises 2 "Not Enough Memory" when no
// slab can be had.
CosObject* CosPoolTake(EngineDocument* document);
// The object's room goes back to its document's pool.
void CosPoolGive(CosObject* object);
// Releases every slab; for the document's release, once no object of it is
// left. Never raises.
void CosPoolRelease(EngineDocument* document);

}  // namespace tavex
