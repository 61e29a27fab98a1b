// FreeType's memory callbacks on the engine context's allocator.
#include "engine/content/fonts/type1/freetype_memory.h"

#include <cstdlib>

#include FT_MODULE_H

namespace tavex {
namespace {

// FreeType hands each callback the record, and the engine context rides in its user field; both
// the probe and the real record set it.
EngineContext* ContextOf(FT_Memory memory) { return static_cast<EngineContext*>(memory->user); }

// The context's allocator without its raise on failure: null goes back to
// FreeType.
void* FreeTypeAlloc(FT_Memory memory, long size) {
  EngineContext* context = ContextOf(memory);
  // Zero or negative sizes give null without reaching the allocator.
  if (size <= 0) return nullptr;
  const size_t bytes = static_cast<size_t>(size);
  // Without an allocate hook the context falls back to malloc.
  return context->allocate ? context->allocate(bytes) : std::malloc(bytes);
}

void FreeTypeFree(FT_Memory memory, void* block) { EngineFree(ContextOf(memory), block); }

// FreeType passes the current size too; the allocator does not need it.
void* FreeTypeRealloc(FT_Memory memory, long, long size, void* block) {
  EngineContext* context = ContextOf(memory);
  // A null block makes this a plain allocation, as with realloc.
  if (!block) return FreeTypeAlloc(memory, size);
  // A size of zero frees the block and returns null.
  if (size <= 0) {
    EngineFree(context, block);
    return nullptr;
  }
  const size_t bytes = static_cast<size_t>(size);
  return context->reallocate ? context->reallocate(block, bytes) : std::realloc(block, bytes);
}

}  // namespace

FT_Memory FreeTypeMemoryNew(EngineContext* context) {
  // FreeTypeAlloc reads only the user field, so a stack record holding just the context lets it
  // allocate the real record.
  FT_MemoryRec_ probe{context, nullptr, nullptr, nullptr};
  auto* memory = static_cast<FT_Memory>(FreeTypeAlloc(&probe, sizeof(FT_MemoryRec_)));
  if (!memory) return nullptr;
  memory->user = context;
  memory->alloc = FreeTypeAlloc;
  memory->free = FreeTypeFree;
  memory->realloc = FreeTypeRealloc;
  return memory;
}

void FreeTypeMemoryFree(FT_Memory memory) {
  if (memory) EngineFree(ContextOf(memory), memory);
}

int FreeTypeOpen(EngineContext* context, FreeTypeLibrary* library) {
  *library = {nullptr, FreeTypeMemoryNew(context)};
  if (!library->memory) return 7;
  const FT_Error error = FT_New_Library(library->memory, &library->library);
  if (error != 0) {
    // The record is freed and the pair cleared, so a later FreeTypeClose on it finds nothing to
    // release.
    FreeTypeMemoryFree(library->memory);
    *library = {nullptr, nullptr};
    return error;
  }
  FT_Add_Default_Modules(library->library);
  return 0;
}

int FreeTypeClose(FreeTypeLibrary* library) {
  // The library goes first because it frees its own data through the record's callbacks.
  if (library->library) FT_Done_Library(library->library);
  FreeTypeMemoryFree(library->memory);
  *library = {nullptr, nullptr};
  return 0;
}

}  // namespace tavex
