// Huffman code lengths by the two-queue method over entries sorted by
// frequency, limited in length by the adjustment of ITU-T T.81 Annex K.3,
// and canonical codes.
#include "engine/content/jbig2/jbig2_huffman.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/owned.h"

namespace tavex {
namespace {

// Shortens the codes deeper than maxLength while keeping a complete prefix
// code: two deepest codes give way for one code one level up, and a
// shallower code is split to make room (T.81 K.3, Figure K.3).
void LimitDepths(uint32_t* perDepth, uint32_t deepest, uint32_t maxLength) {
  for (uint32_t depth = deepest; depth > maxLength; --depth) {
    while (perDepth[depth] > 0) {
      uint32_t shallower = depth - 2;
      while (perDepth[shallower] == 0) --shallower;
      perDepth[depth] -= 2;
      perDepth[depth - 1] += 1;
      perDepth[shallower + 1] += 2;
      perDepth[shallower] -= 1;
    }
  }
}

}  // namespace

void Jbig2CodeLengths(EngineContext* context, const uint32_t* frequencies, uint32_t count,
                      uint32_t maxLength, uint8_t* lengths) {
  std::memset(lengths, 0, count);
  uint32_t used = 0;
  for (uint32_t i = 0; i < count; ++i) used += frequencies[i] != 0;
  if (used == 0) return;
  if (used == 1) {
    for (uint32_t i = 0; i < count; ++i) {
      if (frequencies[i] != 0) lengths[i] = 1;
    }
    return;
  }

  // Nodes 0..used-1 are the leaves in ascending frequency (ties by index);
  // nodes used..2*used-2 are the joined ones in the order they are made,
  // which is also ascending weight, so two queues replace a sorted list.
  const uint32_t nodeCount = 2 * used - 1;
  // One scratch block: leaves (u32, padded to 8 bytes), weights (u64),
  // parents and depths (u32 each).
  const size_t scratchSize = size_t{used + 1} * sizeof(uint32_t) + size_t{nodeCount} * 16;
  Owned<uint8_t> scratch{context, static_cast<uint8_t*>(EngineAlloc(context, scratchSize))};
  auto* leaves = reinterpret_cast<uint32_t*>(scratch.get());
  auto* weight = reinterpret_cast<uint64_t*>(leaves + used + (used & 1));
  auto* parent = reinterpret_cast<uint32_t*>(weight + nodeCount);
  auto* depth = parent + nodeCount;

  uint32_t next = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (frequencies[i] != 0) leaves[next++] = i;
  }
  std::sort(leaves, leaves + used, [&](uint32_t a, uint32_t b) {
    return frequencies[a] != frequencies[b] ? frequencies[a] < frequencies[b] : a < b;
  });
  for (uint32_t i = 0; i < used; ++i) weight[i] = frequencies[leaves[i]];

  uint32_t leafHead = 0, joinedHead = used, joinedEnd = used;
  auto takeLightest = [&] {
    // On equal weights the joined node goes first, as a joined node sorts
    // before leaves of its own weight.
    if (leafHead < used && (joinedHead == joinedEnd || weight[leafHead] < weight[joinedHead])) {
      return leafHead++;
    }
    return joinedHead++;
  };
  while (joinedEnd < nodeCount) {
    const uint32_t first = takeLightest();
    const uint32_t second = takeLightest();
    weight[joinedEnd] = weight[first] + weight[second];
    parent[first] = parent[second] = joinedEnd;
    ++joinedEnd;
  }

  // Parents are made after their children: depths from the root down.
  depth[nodeCount - 1] = 0;
  uint32_t deepest = 0;
  for (uint32_t node = nodeCount - 1; node-- > 0;) {
    depth[node] = depth[parent[node]] + 1;
    deepest = std::max(deepest, depth[node]);
  }
  if (deepest <= maxLength) {
    for (uint32_t i = 0; i < used; ++i) lengths[leaves[i]] = static_cast<uint8_t>(depth[i]);
    return;
  }

  // Count the leaves per depth (the joined nodes' slots are free by now),
  // limit, and hand the longest codes to the rarest entries.
  uint32_t* perDepth = parent;
  std::memset(perDepth, 0, size_t{deepest + 1} * sizeof(uint32_t));
  for (uint32_t i = 0; i < used; ++i) perDepth[depth[i]]++;
  LimitDepths(perDepth, deepest, maxLength);
  uint32_t leaf = 0;
  for (uint32_t length = maxLength; length >= 1; --length) {
    for (uint32_t n = 0; n < perDepth[length]; ++n) lengths[leaves[leaf++]] = static_cast<uint8_t>(length);
  }
}

void Jbig2AssignCodes(const uint8_t* lengths, uint32_t count, uint32_t* codes) {
  uint32_t perLength[33] = {};
  for (uint32_t i = 0; i < count; ++i) perLength[lengths[i]]++;
  uint32_t nextCode[33] = {};
  uint32_t code = 0;
  perLength[0] = 0;
  for (uint32_t length = 1; length <= 32; ++length) {
    code = (code + perLength[length - 1]) << 1;
    nextCode[length] = code;
  }
  for (uint32_t i = 0; i < count; ++i) {
    codes[i] = lengths[i] == 0 ? 0 : nextCode[lengths[i]]++;
  }
}

}  // namespace tavex
