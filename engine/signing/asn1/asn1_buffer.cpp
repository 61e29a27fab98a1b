// The growable byte buffer. It may hold encodings of keys, so memory is
// wiped before it is released: growth allocates, copies, wipes and frees
// rather than reallocating in place.
#include <cstring>

#include "engine/core/base/secure_zero.h"
#include "engine/signing/asn1/asn1.h"

namespace tavex {

Asn1Buffer* Asn1BufferNew(EngineContext* context) {
  auto* buffer = static_cast<Asn1Buffer*>(EngineAlloc(context, sizeof(Asn1Buffer)));
  *buffer = Asn1Buffer{context, 0, 0, nullptr};
  return buffer;
}

int Asn1BufferSetLength(Asn1Buffer* buffer, int length) {
  if (length <= buffer->length) {
    buffer->length = length;
    return length;
  }
  if (length <= buffer->capacity) {
    std::memset(buffer->data + buffer->length, 0, static_cast<size_t>(length - buffer->length));
    buffer->length = length;
    return length;
  }
  // Runs a third ahead of the requested length.
  const int capacity = static_cast<int>((static_cast<int64_t>(length) * 4 + 12) / 3);
  auto* data = static_cast<uint8_t*>(EngineAlloc(buffer->context, static_cast<size_t>(capacity)));
  if (buffer->data) {
    std::memcpy(data, buffer->data, static_cast<size_t>(buffer->length));
    SecureZero(buffer->data, static_cast<size_t>(buffer->capacity));
    EngineFree(buffer->context, buffer->data);
  }
  buffer->data = data;
  buffer->capacity = capacity;
  buffer->length = length;
  return length;
}

void Asn1BufferFree(Asn1Buffer* buffer) {
  if (!buffer) return;
  SecureZero(buffer->data, static_cast<size_t>(buffer->capacity));
  EngineFree(buffer->context, buffer->data);
  EngineFree(buffer->context, buffer);
}

}  // namespace tavex
