/*
 * Hands out room for Cos objects from slabs of each document's own, starting at 32 objects per
 * slab and doubling to at most 4096. Free rooms form one list linked through each room's first
 * word: CosPoolTake pops one, adding a slab when the list is empty, CosPoolGive pushes one back,
 * and CosPoolRelease frees every slab and resets the pool.
 */
#include "engine/core/objects/cos_pool.h"

#include <algorithm>
#include <cstddef>

#include "engine/core/document/document.h"

// Under AddressSanitizer a pooled object that is free is poisoned, so that
// touching it after CosFree is still reported as it is with malloc.
#if defined(__SANITIZE_ADDRESS__)
#define TAVEX_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVEX_POOL_ASAN 1
#endif
#endif
#ifdef TAVEX_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define POOL_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define POOL_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define POOL_POISON(address, size) ((void)(address), (void)(size))
#define POOL_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace tavex {

struct CosObjectSlab {
  CosObjectSlab* next;
  uint32_t count;
  // The objects follow, aligned as a CosObject.
  CosObject* Objects() {
    return reinterpret_cast<CosObject*>(reinterpret_cast<char*>(this) + kObjectsOffset);
  }
  // The header size rounded up to CosObject's alignment: with 8-byte pointers and 8-byte
  // alignment, 8 + 4 = 12 rounds up to 16.
  static constexpr size_t kObjectsOffset =
      (sizeof(CosObjectSlab*) + sizeof(uint32_t) + alignof(CosObject) - 1) / alignof(CosObject) *
      alignof(CosObject);
};

namespace {

// A small document keeps a small pool; a large one soon takes slabs of a
// few hundred kilobytes.
constexpr uint32_t kFirstSlabSize = 32;
constexpr uint32_t kLargestSlabSize = 4096;

// A free room's first field, the document pointer of a live object, holds the link instead; it is
// valid only while the room is on the free list.
CosObject*& NextFree(CosObject* object) { return *reinterpret_cast<CosObject**>(object); }

void AddSlab(EngineDocument* document) {
  CosObjectPool& pool = document->objectPool;
  // The max covers a zeroed pool, whose nextSlabSize is 0; slab sizes then run 32, 64 and so on up
  // to 4096, and stay there.
  const uint32_t count = std::max(pool.nextSlabSize, kFirstSlabSize);
  auto* slab = static_cast<CosObjectSlab*>(EngineAlloc(
      document->context, CosObjectSlab::kObjectsOffset + size_t{count} * sizeof(CosObject)));
  if (!slab) RaiseError(document->context, err::kNotEnoughMemory);
  slab->next = pool.slabs;
  slab->count = count;
  pool.slabs = slab;
  pool.nextSlabSize = std::min(count * 2, kLargestSlabSize);
  CosObject* objects = slab->Objects();
  // Rooms are pushed from the last down so the list hands them out in address order, and each is
  // poisoned only after its link is written.
  for (uint32_t i = count; i-- > 0;) {
    NextFree(&objects[i]) = pool.free;
    pool.free = &objects[i];
    POOL_POISON(&objects[i], sizeof(CosObject));
  }
}

}  // namespace

CosObject* CosPoolTake(EngineDocument* document) {
  CosObjectPool& pool = document->objectPool;
  if (!pool.free) AddSlab(document);
  CosObject* object = pool.free;
  // Unpoisoned before its link is read.
  POOL_UNPOISON(object, sizeof(CosObject));
  pool.free = NextFree(object);
  return object;
}

void CosPoolGive(CosObject* object) {
  // The document is read before the link overwrites that same first field.
  CosObjectPool& pool = object->document->objectPool;
  NextFree(object) = pool.free;
  pool.free = object;
  POOL_POISON(object, sizeof(CosObject));
}

void CosPoolRelease(EngineDocument* document) {
  CosObjectPool& pool = document->objectPool;
  for (CosObjectSlab* slab = pool.slabs; slab;) {
    CosObjectSlab* next = slab->next;
    // Unpoisoned before the slab goes back to the allocator.
    POOL_UNPOISON(slab->Objects(), size_t{slab->count} * sizeof(CosObject));
    EngineFree(document->context, slab);
    slab = next;
  }
  pool = CosObjectPool{};
}

}  // namespace tavex
