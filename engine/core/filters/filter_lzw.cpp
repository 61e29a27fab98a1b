// LZWDecode: variable-width codes of 9 to 12 bits, most significant bit
// first, with the clear code 256 and the end-of-data code 257.
#include <cstring>

#include "engine/core/base/owned.h"
#include "engine/core/filters/filter_detail.h"

namespace tavex {
namespace {

constexpr uint32_t kClearCode = 256;
constexpr uint32_t kEndCode = 257;
constexpr uint32_t kFirstFreeCode = 258;
// Codes 0-4094 hold strings; once the next free code reaches 4095 every new
// string replaces the last entry.
constexpr uint32_t kLastEntry = 4094;
constexpr uint32_t kFullTable = kLastEntry + 1;
// A string reached through prefix links is one byte longer than its prefix,
// and prefixes have smaller codes, so no linked string is longer than this.
constexpr uint32_t kMaxChainLength = kFullTable;

// Entries are stored as prefix code plus last byte. The one exception is
// entry 4094 rebuilt on top of itself in a full table: that string grows
// without bound and lives in its own buffer.
struct LzwTable {
  uint16_t prefix[kFullTable];
  uint16_t length[kFullTable];
  uint8_t last[kFullTable];
  uint8_t first[kFullTable];
  uint8_t chain[kMaxChainLength];
};

class LzwDecoder {
 public:
  LzwDecoder(EngineContext* context, FilterOutput* output, uint32_t earlyChange)
      : context_(context),
        output_(output),
        earlyChange_(earlyChange),
        tableBlock_(NewScratchBlock(context, sizeof(LzwTable))),
        table_(reinterpret_cast<LzwTable*>(tableBlock_.get())) {
    for (uint32_t code = 0; code < 256; ++code) {
      table_->length[code] = 1;
      table_->last[code] = static_cast<uint8_t>(code);
      table_->first[code] = static_cast<uint8_t>(code);
    }
  }
  ~LzwDecoder() { EngineFree(context_, grown_); }
  LzwDecoder(const LzwDecoder&) = delete;
  LzwDecoder& operator=(const LzwDecoder&) = delete;

  void Run(EngineStream* source) {
    uint32_t bits = 0;
    uint32_t bitCount = 0;
    for (;;) {
      while (bitCount < width_) {
        const int c = StreamGetc(source);
        if (c < 0) return;  // the end of the input ends the data too
        bits = (bits << 8) | static_cast<uint32_t>(c);
        bitCount += 8;
      }
      bitCount -= width_;
      const uint32_t code = (bits >> bitCount) & ((1u << width_) - 1);
      bits &= (1u << bitCount) - 1;
      if (code == kEndCode) return;
      if (code == kClearCode) {
        Clear();
      } else {
        Decode(code);
      }
    }
  }

 private:
  void Clear() {
    nextFree_ = kFirstFreeCode;
    width_ = 9;
    previous_ = kNoPrevious;
    grownActive_ = false;
  }

  void Decode(uint32_t code) {
    if (code < nextFree_) {
      const uint8_t first = First(code);
      Emit(code);
      if (previous_ != kNoPrevious) Add(previous_, first);
    } else if (code == nextFree_ && previous_ != kNoPrevious && nextFree_ < kFullTable) {
      // The string being defined by this very code: previous plus its own
      // first byte.
      Add(previous_, First(previous_));
      Emit(code);
    } else {
      RaiseError(context_, output_->code);
    }
    previous_ = code;
  }

  bool IsGrown(uint32_t code) const { return code == kLastEntry && grownActive_; }

  uint8_t First(uint32_t code) const { return IsGrown(code) ? grown_[0] : table_->first[code]; }

  void Emit(uint32_t code) {
    if (IsGrown(code)) {
      FilterOutputWrite(output_, grown_, grownSize_);
    } else {
      FilterOutputWrite(output_, Spell(code), table_->length[code]);
    }
  }

  // Follows the prefix links of a linked entry back to its first byte.
  const uint8_t* Spell(uint32_t code) {
    uint8_t* p = table_->chain + table_->length[code];
    for (uint32_t c = code;; c = table_->prefix[c]) {
      *--p = table_->last[c];
      if (c < 256) return p;
    }
  }

  void Add(uint32_t prefix, uint8_t byte) {
    if (nextFree_ < kFullTable) {
      const uint32_t code = nextFree_++;
      table_->prefix[code] = static_cast<uint16_t>(prefix);
      table_->last[code] = byte;
      table_->first[code] = First(prefix);
      table_->length[code] = static_cast<uint16_t>(table_->length[prefix] + 1);
      width_ = WidthFor(nextFree_);
      return;
    }
    if (prefix != kLastEntry) {
      grownActive_ = false;
      table_->prefix[kLastEntry] = static_cast<uint16_t>(prefix);
      table_->last[kLastEntry] = byte;
      table_->first[kLastEntry] = table_->first[prefix];
      table_->length[kLastEntry] = static_cast<uint16_t>(table_->length[prefix] + 1);
      return;
    }
    if (!grownActive_) {
      // Move the linked string into the buffer before it extends itself.
      const uint32_t length = table_->length[kLastEntry];
      Reserve(length + 1);
      std::memcpy(grown_, Spell(kLastEntry), length);
      grownSize_ = length;
      grownActive_ = true;
    } else {
      Reserve(uint64_t{grownSize_} + 1);
    }
    grown_[grownSize_++] = byte;
  }

  void Reserve(uint64_t size) {
    if (size <= grownCapacity_) return;
    // The grown string is emitted whole at least once per byte it gains, so
    // the output bound also bounds it.
    if (size > output_->limit) RaiseError(context_, output_->code);
    uint64_t capacity = grownCapacity_ < 4096 ? 8192 : uint64_t{grownCapacity_} * 2;
    if (capacity > output_->limit) capacity = output_->limit;
    grown_ = static_cast<uint8_t*>(EngineRealloc(context_, grown_, static_cast<size_t>(capacity)));
    if (!grown_) RaiseError(context_, err::kNotEnoughMemory);
    grownCapacity_ = static_cast<uint32_t>(capacity);
  }

  // With EarlyChange 1 the width grows one code before the table needs it.
  uint32_t WidthFor(uint32_t nextFree) const {
    const uint32_t n = nextFree + earlyChange_;
    if (n >= 2048) return 12;
    if (n >= 1024) return 11;
    if (n >= 512) return 10;
    return 9;
  }

  static constexpr uint32_t kNoPrevious = 0xFFFFFFFFu;

  EngineContext* context_;
  FilterOutput* output_;
  uint32_t earlyChange_;
  Owned<uint8_t> tableBlock_;
  LzwTable* table_;
  uint32_t nextFree_ = kFirstFreeCode;
  uint32_t width_ = 9;
  uint32_t previous_ = kNoPrevious;
  uint8_t* grown_ = nullptr;
  uint32_t grownSize_ = 0;
  uint32_t grownCapacity_ = 0;
  bool grownActive_ = false;
};

int NextDecodedByte(void* stream) { return StreamGetc(static_cast<EngineStream*>(stream)); }

}  // namespace

void LzwDecodeBounded(EngineStream* source, EngineStream* destination, const FilterParams& params,
                      uint32_t outputLimit) {
  EngineContext* context = source->context;
  if (params.earlyChange != 0 && params.earlyChange != 1) {
    RaiseError(context, err::kUnfilteredStream);
  }
  const uint32_t earlyChange = static_cast<uint32_t>(params.earlyChange);
  const uint32_t saved = StreamTell(source);
  StreamSeek(source, 0);
  if (params.predictor == 1) {
    FilterOutput output{destination, 0, outputLimit, err::kUnfilteredStream};
    LzwDecoder(context, &output, earlyChange).Run(source);
  } else {
    EngineStream* decoded = StreamNewMemory(context, 0);
    Owned<EngineStream> guard(decoded);
    FilterOutput stage{decoded, 0, outputLimit, err::kUnfilteredStream};
    LzwDecoder(context, &stage, earlyChange).Run(source);
    StreamSeek(decoded, 0);
    FilterOutput output{destination, 0, outputLimit, err::kUnfilteredStream};
    PredictorDecode(context, params, StreamGetSize(decoded), ByteSource{NextDecodedByte, decoded},
                    &output);
  }
  StreamSeek(source, saved);
}

void FilterLzwDecode(EngineStream* source, EngineStream* destination, int32_t predictor,
                     int32_t columns, int32_t colors, int32_t bitsPerComponent,
                     int32_t earlyChange) {
  FilterParams params;
  params.predictor = predictor;
  params.columns = columns;
  params.colors = colors;
  params.bitsPerComponent = bitsPerComponent;
  params.earlyChange = earlyChange;
  LzwDecodeBounded(source, destination, params, kFilterOutputLimit);
}

}  // namespace tavex
