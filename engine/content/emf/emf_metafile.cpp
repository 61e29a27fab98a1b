// Loading a metafile's bytes and checking its header.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/content/emf/emf.h"
#include "engine/content/emf/emf_records.h"
#include "engine/core/base/owned.h"

namespace tavex {
namespace {

constexpr uint32_t kHeaderType = 1;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF" little-endian
// The smallest ENHMETAHEADER: up to szlMillimeters.
constexpr uint32_t kMinimalHeaderSize = 88;

}  // namespace

// Every header failure raises kCannotCreateEmfFile. The bytes are copied, so the result does not
// point into data.
EmfMetafile* EmfOpenBytes(EngineContext* context, const uint8_t* data, size_t size) {
  if (data == nullptr || size < kMinimalHeaderSize) RaiseError(context, err::kCannotCreateEmfFile);
  // Type and size are copied from the first eight bytes so EmfU32 can read fields within the
  // header record.
  EmfRecord header{0, 0, data};
  std::memcpy(&header.type, data, 4);
  std::memcpy(&header.size, data + 4, 4);
  // The record size must lie between 88 and the buffer size, and the signature sits at 40.
  if (header.type != kHeaderType || header.size < kMinimalHeaderSize || header.size > size ||
      EmfU32(header, 40) != kEmfSignature)
    RaiseError(context, err::kCannotCreateEmfFile);
  const uint32_t byteCount = EmfU32(header, 48);
  // The whole metafile's length at 48 must cover the header and fit the buffer; any bytes beyond
  // it are not copied.
  if (byteCount < header.size || byteCount > size) RaiseError(context, err::kCannotCreateEmfFile);
  auto* metafile = static_cast<EmfMetafile*>(EngineAlloc(context, sizeof(EmfMetafile)));
  Owned<EmfMetafile> guard{context, metafile};
  metafile->data = static_cast<uint8_t*>(EngineAlloc(context, byteCount));
  std::memcpy(metafile->data, data, byteCount);
  metafile->size = byteCount;
  // The handle count is read as 16 bits at 56.
  metafile->handleCount = EmfU16(header, 56);
  metafile->boundsRight = EmfI32(header, 16);
  metafile->boundsBottom = EmfI32(header, 20);
  guard.Release();
  return metafile;
}

EmfMetafile* EmfOpenFile(EngineContext* context, const char* path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), std::fclose);
  if (!file) RaiseError(context, err::kCannotOpenFile);
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t got;
  // The whole file is read in 64 KiB chunks before anything is checked, and a read error raises
  // kCannotOpenFile.
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  if (std::ferror(file.get()) != 0) RaiseError(context, err::kCannotOpenFile);
  return EmfOpenBytes(context, bytes.data(), bytes.size());
}

void EmfFree(EngineContext* context, EmfMetafile* metafile) {
  if (metafile == nullptr) return;
  EngineFree(context, metafile->data);
  EngineFree(context, metafile);
}

void EmfGetSize(const EmfMetafile* metafile, int32_t& width, int32_t& height) {
  // Each size is the right or bottom bound plus one, added in 64 bits before narrowing; e.g. a
  // right bound of 99 gives a width of 100. The left and top bounds are not read.
  width = static_cast<int32_t>(static_cast<int64_t>(metafile->boundsRight) + 1);
  height = static_cast<int32_t>(static_cast<int64_t>(metafile->boundsBottom) + 1);
}

}  // namespace tavex
