// Components become symbols: a component either reuses an earlier symbol
// that may stand for it or becomes a new symbol.
//
// A symbol stands for a component only when both have the same size and
// either the same pixels, or (for shapes of 13 rows or more and 5 columns or
// more) few disagreeing pixels: no disagreeing pixel with 3 or more
// disagreeing neighbours, and at most one disagreeing pixel for every 16
// black pixels of the component. Smaller shapes must match exactly. So a
// shape is never coded as a different shape ("\" as "/", a ring as an
// earlier smaller stroke), and the loss is limited to isolated pixels.
#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

#include "engine/content/jbig2/jbig2_encoder.h"
#include "engine/core/base/owned.h"

namespace tavex {
namespace {

constexpr uint32_t kExactRowsBelow = 13;
constexpr uint32_t kExactColumnsBelow = 5;
constexpr uint32_t kBlackPixelsPerDisagreement = 16;
constexpr uint32_t kDenseThreshold = 4;
// A component is compared with at most this many earlier symbols of its
// size (the first ones made), so a page with many distinct shapes of one
// size (glyphs touched by noise) costs time in proportion to its components;
// a shape past the limit becomes a symbol of its own.
constexpr uint32_t kMaxSymbolsPerKey = 64;

bool MustMatchExactly(const Jbig2Bitmap* bitmap) {
  return bitmap->height < kExactRowsBelow || bitmap->width < kExactColumnsBelow;
}

uint64_t MixHash(uint64_t hash, uint64_t value) {
  hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
  return hash;
}

// Shapes that must match exactly are keyed by their pixels too, so finding
// their twin costs one lookup however many symbols exist.
uint64_t MatchKey(const Jbig2Bitmap* bitmap) {
  uint64_t key = MixHash(MixHash(0, bitmap->width), bitmap->height);
  if (!MustMatchExactly(bitmap)) return MixHash(key, 1);
  const size_t size = size_t{bitmap->rowBytes} * bitmap->height;
  for (size_t i = 0; i < size; ++i) key = key * 0x100000001B3ull ^ bitmap->pixels[i];
  return MixHash(key, 2);
}

uint32_t SlotIndex(uint64_t key, uint32_t slotCount) {
  return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slotCount - 1);
}

// The slot holding the key, or the empty slot where it belongs.
Jbig2KeySlot* FindSlot(Jbig2KeySlot* slots, uint32_t slotCount, uint64_t key) {
  for (uint32_t index = SlotIndex(key, slotCount);; index = (index + 1) & (slotCount - 1)) {
    if (slots[index].head == 0 || slots[index].key == key) return &slots[index];
  }
}

// Keeps at least half of the slots empty.
void ReserveKeySlot(Jbig2Encoder* encoder) {
  if (uint64_t{encoder->keysUsed + 1} * 2 <= encoder->keySlotCount) return;
  const uint32_t slotCount = encoder->keySlotCount == 0 ? 64 : encoder->keySlotCount * 2;
  auto* slots = static_cast<Jbig2KeySlot*>(
      EngineAlloc(encoder->context, size_t{slotCount} * sizeof(Jbig2KeySlot)));
  std::memset(slots, 0, size_t{slotCount} * sizeof(Jbig2KeySlot));
  for (uint32_t i = 0; i < encoder->keySlotCount; ++i) {
    const Jbig2KeySlot& slot = encoder->keySlots[i];
    if (slot.head != 0) *FindSlot(slots, slotCount, slot.key) = slot;
  }
  EngineFree(encoder->context, encoder->keySlots);
  encoder->keySlots = slots;
  encoder->keySlotCount = slotCount;
}

// The pixels of two same-sized shapes may stand for each other: few
// disagreements, none of them dense.
bool CloseEnough(EngineContext* context, const Jbig2Bitmap* symbol, const Jbig2Bitmap* candidate,
                 uint32_t allowed) {
  const size_t size = size_t{candidate->rowBytes} * candidate->height;
  Owned<uint8_t> difference{context, static_cast<uint8_t*>(EngineAlloc(context, size))};
  uint32_t disagreements = 0;
  for (size_t i = 0; i < size; ++i) {
    // Bits past the width are white on both sides and never disagree.
    difference.get()[i] = symbol->pixels[i] ^ candidate->pixels[i];
    disagreements += std::popcount(difference.get()[i]);
  }
  if (disagreements > allowed) return false;
  for (uint32_t y = 0; y < candidate->height; ++y) {
    const uint8_t* row = difference.get() + size_t{y} * candidate->rowBytes;
    for (uint32_t x = 0; x < candidate->width; ++x) {
      if (((row[x / 8] >> (7 - x % 8)) & 1) == 0) continue;
      if (Jbig2DenseDifference(difference.get(), candidate->width, candidate->height,
                               candidate->rowBytes, x, y, kDenseThreshold)) {
        return false;
      }
    }
  }
  return true;
}

uint32_t AppendInstance(Jbig2Encoder* encoder, const Jbig2Box& box) {
  if (encoder->instanceCount == encoder->instanceCapacity) {
    const uint32_t capacity = GrowCapacity(encoder->instanceCapacity);
    encoder->instances = static_cast<Jbig2Instance*>(EngineRealloc(
        encoder->context, encoder->instances, size_t{capacity} * sizeof(Jbig2Instance)));
    encoder->instanceCapacity = capacity;
  }
  encoder->instances[encoder->instanceCount] = Jbig2Instance{box.left, box.top, 0};
  return encoder->instanceCount++;
}

// Takes the candidate over only when it returns.
uint32_t AppendSymbol(Jbig2Encoder* encoder, Jbig2Bitmap* candidate, uint32_t black) {
  if (encoder->symbolCount == encoder->symbolCapacity) {
    const uint32_t capacity = GrowCapacity(encoder->symbolCapacity);
    encoder->symbols = static_cast<Jbig2Symbol*>(EngineRealloc(
        encoder->context, encoder->symbols, size_t{capacity} * sizeof(Jbig2Symbol)));
    encoder->symbolCapacity = capacity;
  }
  ReserveKeySlot(encoder);
  const uint32_t index = encoder->symbolCount++;
  encoder->symbols[index] =
      Jbig2Symbol{candidate, candidate->width, candidate->height, black, 1, 0, 0, 0};
  Jbig2KeySlot* slot = FindSlot(encoder->keySlots, encoder->keySlotCount, MatchKey(candidate));
  if (slot->head == 0) {
    *slot = Jbig2KeySlot{MatchKey(candidate), index + 1, index + 1, 1};
    ++encoder->keysUsed;
  } else if (slot->length < kMaxSymbolsPerKey) {
    encoder->symbols[slot->tail - 1].nextSameKey = index + 1;
    slot->tail = index + 1;
    slot->length++;
  }
  encoder->tallestSymbol = std::max(encoder->tallestSymbol, candidate->height);
  return index;
}

}  // namespace

bool Jbig2DenseDifference(const uint8_t* difference, uint32_t width, uint32_t height,
                          uint32_t rowBytes, uint32_t x, uint32_t y, uint32_t threshold) {
  uint32_t count = 0;
  for (int64_t row = int64_t{y} - 1; row <= int64_t{y} + 1; ++row) {
    if (row < 0 || row >= height) continue;
    for (int64_t column = int64_t{x} - 1; column <= int64_t{x} + 1; ++column) {
      if (column < 0 || column >= width) continue;
      if ((difference[row * rowBytes + column / 8] >> (7 - column % 8)) & 1) {
        if (++count >= threshold) return true;
      }
    }
  }
  return false;
}

int64_t Jbig2MatchSymbol(const Jbig2Encoder* encoder, const Jbig2Bitmap* candidate,
                         uint32_t candidateBlack) {
  if (encoder->keySlotCount == 0) return -1;
  const Jbig2KeySlot* slot =
      FindSlot(encoder->keySlots, encoder->keySlotCount, MatchKey(candidate));
  const bool exact = MustMatchExactly(candidate);
  const uint32_t allowed = exact ? 0 : candidateBlack / kBlackPixelsPerDisagreement;
  const size_t size = size_t{candidate->rowBytes} * candidate->height;
  for (uint32_t next = slot->head; next != 0; next = encoder->symbols[next - 1].nextSameKey) {
    const Jbig2Symbol& symbol = encoder->symbols[next - 1];
    if (symbol.width != candidate->width || symbol.height != candidate->height) continue;
    // Each differing black pixel is at least one disagreement.
    const uint32_t blackGap = symbol.blackCount > candidateBlack ? symbol.blackCount - candidateBlack
                                                                 : candidateBlack - symbol.blackCount;
    if (blackGap > allowed) continue;
    if (std::memcmp(symbol.bitmap->pixels, candidate->pixels, size) == 0) return next - 1;
    if (!exact && CloseEnough(encoder->context, symbol.bitmap, candidate, allowed)) return next - 1;
  }
  return -1;
}

void Jbig2AddComponent(Jbig2Encoder* encoder, Jbig2Bitmap* page, const Jbig2Box& box) {
  EngineContext* context = encoder->context;
  const uint32_t width = box.right - box.left + 1;
  const uint32_t height = box.bottom - box.top + 1;
  Jbig2Bitmap* candidate = Jbig2BitmapNew(context, width, height);
  EngineTry(
      context,
      [&] {
        // Pixels of other components inside the box go with this one.
        Jbig2BlitAnd(page, candidate, box.left, box.top, 0, 0, width, height);
        Jbig2EraseRect(page, box);
        const uint32_t instance = AppendInstance(encoder, box);
        const uint32_t black = Jbig2CountBlack(candidate);
        const int64_t match = Jbig2MatchSymbol(encoder, candidate, black);
        if (match >= 0) {
          encoder->symbols[match].frequency++;
          encoder->instances[instance].symbolIndex = static_cast<uint32_t>(match);
          Jbig2BitmapFree(context, candidate);
        } else {
          encoder->instances[instance].symbolIndex = AppendSymbol(encoder, candidate, black);
        }
        candidate = nullptr;
        encoder->componentCount++;
      },
      [&] { Jbig2BitmapFree(context, candidate); });
}

void Jbig2OrderSymbolsByWidth(Jbig2Encoder* encoder) {
  EngineContext* context = encoder->context;
  const uint32_t count = encoder->symbolCount;
  if (count < 2) return;
  // order: new position -> old index; rank: old index -> new position.
  Owned<uint32_t> scratch{context, static_cast<uint32_t*>(
                                       EngineAlloc(context, size_t{count} * 2 * sizeof(uint32_t)))};
  uint32_t* order = scratch.get();
  uint32_t* rank = order + count;
  std::iota(order, order + count, 0u);
  std::stable_sort(order, order + count, [&](uint32_t a, uint32_t b) {
    return encoder->symbols[a].width < encoder->symbols[b].width;
  });
  auto* sorted =
      static_cast<Jbig2Symbol*>(EngineAlloc(context, size_t{count} * sizeof(Jbig2Symbol)));
  for (uint32_t i = 0; i < count; ++i) {
    sorted[i] = encoder->symbols[order[i]];
    sorted[i].nextSameKey = 0;
    rank[order[i]] = i;
  }
  EngineFree(context, encoder->symbols);
  encoder->symbols = sorted;
  encoder->symbolCapacity = count;
  for (uint32_t i = 0; i < encoder->instanceCount; ++i) {
    encoder->instances[i].symbolIndex = rank[encoder->instances[i].symbolIndex];
  }
  // The match chains named the old indices; no component is matched after
  // this.
  EngineFree(context, encoder->keySlots);
  encoder->keySlots = nullptr;
  encoder->keySlotCount = 0;
  encoder->keysUsed = 0;
}

}  // namespace tavex
