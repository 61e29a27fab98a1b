// Helpers for the signing layer's tests: encoding a record to bytes through
// its codec, decoding bytes and seeing the code raised, and running
// openssl on bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/signing/asn1/asn1_types.h"
#include "support/crypto_test_support.h"
#include "support/engine_fixture.h"

namespace tavex::test {

// Measures, then writes; checks that the two passes agree.
template <class T>
Bytes EncodeToBytes(int (*encode)(const T*, uint8_t**), const T* record) {
  const int size = encode(record, nullptr);
  Bytes bytes(static_cast<size_t>(size));
  uint8_t* out = bytes.data();
  EXPECT_EQ(encode(record, &out), size);
  EXPECT_EQ(out, bytes.data() + size);
  return bytes;
}

// Decodes bytes with a decoder of the codec conventions (no slot); gives
// the code raised (0 on success) and frees the record with release.
template <class T, class Release>
ErrorCode DecodeCode(EngineContext* context,
                     T* (*decode)(EngineContext*, T**, const uint8_t**, int64_t),
                     const Bytes& bytes, Release&& release, size_t* consumed = nullptr) {
  return RaisedBy(context, [&] {
    const uint8_t* in = bytes.data();
    T* record = decode(context, nullptr, &in, static_cast<int64_t>(bytes.size()));
    if (consumed) *consumed = static_cast<size_t>(in - bytes.data());
    release(context, record);
  });
}

// Writes bytes to a file in the scratch folder and gives its path.
inline std::string WriteBytes(const ScratchDir& scratch, const std::string& name,
                              const Bytes& bytes) {
  const std::string path = scratch.File(name);
  WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
  return path;
}

inline Bytes ReadBytes(const std::string& path) { return AsBytes(ReadFileBytes(path)); }

}  // namespace tavex::test
