// A Type 1 program as a PDF embeds it: PFB segment headers stripped, and
// the lengths of its clear-text, encrypted and trailer parts.
#include <cstring>

#include "engine/content/fonts/type1/type1.h"

namespace tavex {
namespace {

constexpr uint8_t kPfbMarker = 0x80;
constexpr uint8_t kPfbAscii = 1;
constexpr uint8_t kPfbBinary = 2;
constexpr uint8_t kPfbEnd = 3;
constexpr uint32_t kPfbHeaderSize = 6;
// The standard trailer: 512 zeros in eight lines of 64, their eight line
// ends, and the end of the "cleartomark" line.
constexpr uint32_t kStandardTrailerSize = 521;

[[noreturn]] void CannotRead(EngineContext* context) {
  RaiseError(context, err::kCannotReceiveFontData);
}

// Copies the segments' bytes in order; ASCII segments before the first
// binary one make Length1, the binary ones Length2, the rest Length3.
void StripPfb(Type1Program* program, const uint8_t* file, uint32_t size) {
  uint32_t offset = 0;
  uint32_t out = 0;
  bool seenBinary = false;
  for (;;) {
    if (offset + 2 > size || file[offset] != kPfbMarker) CannotRead(program->context);
    const uint8_t type = file[offset + 1];
    if (type == kPfbEnd) break;
    if ((type != kPfbAscii && type != kPfbBinary) || offset + kPfbHeaderSize > size) {
      CannotRead(program->context);
    }
    const uint32_t length = file[offset + 2] | (file[offset + 3] << 8) |
                            (file[offset + 4] << 16) | (static_cast<uint32_t>(file[offset + 5]) << 24);
    offset += kPfbHeaderSize;
    if (length > size - offset) CannotRead(program->context);
    std::memcpy(program->data + out, file + offset, length);
    out += length;
    offset += length;
    if (type == kPfbBinary) {
      seenBinary = true;
      program->length2 += length;
    } else if (seenBinary) {
      program->length3 += length;
    } else {
      program->length1 += length;
    }
  }
  program->size = out;
}

// Where the line starting at offset ends, and where the next one starts
// (after CR, LF or CR LF).
uint32_t LineEnd(const uint8_t* text, uint32_t size, uint32_t offset, uint32_t& next) {
  uint32_t end = offset;
  while (end < size && text[end] != '\r' && text[end] != '\n') ++end;
  next = end;
  if (next < size && text[next] == '\r') ++next;
  if (next < size && text[next] == '\n') ++next;
  return end;
}

bool Contains(const uint8_t* line, uint32_t length, const char* word) {
  const uint32_t wordLength = static_cast<uint32_t>(std::strlen(word));
  for (uint32_t i = 0; i + wordLength <= length; ++i) {
    if (std::memcmp(line + i, word, wordLength) == 0) return true;
  }
  return false;
}

// The lengths of a program without segment headers, from its text. Once
// "eexec" is seen the search skips to three quarters of the program, never
// backwards: the encrypted part is mostly not scanned, and a small font
// whose "eexec" lies beyond that point is not read again from there.
void MeasureText(Type1Program* program) {
  const uint8_t* text = program->data;
  const uint32_t size = program->size;
  uint32_t offset = 0;
  bool seenEexec = false;
  while (offset < size) {
    uint32_t next;
    const uint32_t end = LineEnd(text, size, offset, next);
    if (!seenEexec && Contains(text + offset, end - offset, "eexec")) {
      seenEexec = true;
      program->length1 = next;
      const uint32_t skip = static_cast<uint32_t>(size * 3ull / 4);
      if (skip > next) next = skip;
    } else if (seenEexec && Contains(text + offset, end - offset, "cleartomark")) {
      const uint64_t trailer = (size - next) + (end - offset) + kStandardTrailerSize;
      program->length3 = static_cast<uint32_t>(trailer < size - program->length1 ? trailer : 0);
    }
    offset = next;
  }
  program->length2 = size - program->length1 - program->length3;
}

bool IsWhiteSpace(uint8_t byte) {
  return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n' || byte == '\f' || byte == 0;
}

int HexValue(uint8_t byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

// FNV-1a over bytes fed one at a time.
struct Fnv1a {
  uint64_t value = 0xcbf29ce484222325ull;
  void Add(uint8_t byte) { value = (value ^ byte) * 0x100000001b3ull; }
};

// eexec decryption; its first four plain bytes are random and skipped.
struct EexecDecrypter {
  Fnv1a& digest;
  uint16_t key = 55665;
  uint32_t count = 0;
  void Add(uint8_t cipher) {
    const uint8_t plain = static_cast<uint8_t>(cipher ^ (key >> 8));
    key = static_cast<uint16_t>((cipher + key) * 52845u + 22719u);
    if (count++ >= 4) digest.Add(plain);
  }
};

}  // namespace

uint64_t Type1ProgramDigest(const Type1Program* program) {
  Fnv1a digest;
  const uint8_t* data = program->data;
  for (uint32_t i = 0; i < program->length1; ++i) {
    if (!IsWhiteSpace(data[i])) digest.Add(data[i]);
  }
  const uint8_t* encrypted = data + program->length1;
  const uint32_t length = program->length2;
  // The encrypted part is hexadecimal when its first four bytes are hex
  // digits; white space may then come between the digits.
  bool hex = length >= 4;
  for (uint32_t i = 0; i < 4 && hex; ++i) hex = HexValue(encrypted[i]) >= 0;
  EexecDecrypter decrypter{digest};
  int high = -1;
  for (uint32_t i = 0; i < length; ++i) {
    if (!hex) {
      decrypter.Add(encrypted[i]);
      continue;
    }
    const int value = HexValue(encrypted[i]);
    if (value < 0) continue;
    if (high < 0) {
      high = value;
    } else {
      decrypter.Add(static_cast<uint8_t>(high << 4 | value));
      high = -1;
    }
  }
  return digest.value;
}

Type1Program* Type1ProgramLoad(EngineContext* context, EngineStream* stream) {
  const uint32_t size = StreamGetSize(stream);
  StreamRewind(stream);
  if (size == 0) CannotRead(context);
  auto* program = static_cast<Type1Program*>(EngineAlloc(context, sizeof(Type1Program)));
  *program = {context, nullptr, 0, 0, 0, 0};
  EngineTry(
      context,
      [&] {
        program->data = static_cast<uint8_t*>(EngineAlloc(context, size));
        if (StreamRead(stream, program->data, size) != size) CannotRead(context);
        program->size = size;
        if (program->data[0] == kPfbMarker) {
          // Stripping only shrinks: the segments are copied to the front of
          // a copy of the file.
          auto* file = static_cast<uint8_t*>(EngineAlloc(context, size));
          std::memcpy(file, program->data, size);
          struct FileGuard {
            EngineContext* context;
            uint8_t* bytes;
            ~FileGuard() { EngineFree(context, bytes); }
          } guard{context, file};
          StripPfb(program, file, size);
        } else {
          MeasureText(program);
        }
      },
      [&] { Type1ProgramFree(program); });
  return program;
}

void Type1ProgramFree(Type1Program* program) {
  if (!program) return;
  EngineFree(program->context, program->data);
  EngineFree(program->context, program);
}

}  // namespace tavex
