/*
 * Interns byte strings as atoms: each distinct name gets one node holding a copy of its bytes, its
 * hash and an escaped form, and its atom is its position in the context's node array. A chained
 * hash index over the same nodes finds names already present, and AtomFromBytes rebuilds it at
 * twice the bucket count whenever the atom count would pass the bucket count. A node is built
 * completely and storage is grown before anything is linked, so a failure leaves the table as it
 * was. WellKnownAtom caches atoms for fixed names, and AtomTableClear frees every node and both
 * arrays.
 */
#include "engine/core/base/atoms.h"

#include <cstring>

#include "engine/core/base/writers.h"
#include "engine/core/base/atoms_detail.h"

namespace tavex {

// Bucket heads over the nodes, rebuilt at twice the size as the table grows.
struct AtomIndex {
  // The count starts at 64 and only doubles, so it stays a power of two and hash & (count − 1)
  // picks the bucket.
  uint32_t bucketCount;
  // The array is allocated past its declared length to hold bucketCount heads.
  AtomNode* buckets[1];
};

namespace {

// FNV-1a over the name's bytes.
uint32_t HashBytes(const char* text, uint32_t length) {
  uint32_t hash = 2166136261u;
  for (uint32_t i = 0; i < length; ++i) {
    hash ^= static_cast<uint8_t>(text[i]);
    hash *= 16777619u;
  }
  return hash;
}

AtomIndex* IndexOf(const EngineContext* context) { return context->atomIndex; }

AtomIndex* NewIndex(EngineContext* context, uint32_t bucketCount) {
  const size_t size = sizeof(AtomIndex) + (bucketCount - 1) * sizeof(AtomNode*);
  auto* index = static_cast<AtomIndex*>(EngineAlloc(context, size));
  std::memset(index, 0, size);
  index->bucketCount = bucketCount;
  return index;
}

// Chains are rebuilt from the node array, reusing each node's next link, before the old index is
// freed.
void Rehash(EngineContext* context, uint32_t bucketCount) {
  AtomIndex* index = NewIndex(context, bucketCount);
  for (uint32_t i = 0; i < context->atomCount; ++i) {
    AtomNode* node = context->atomNodes[i];
    AtomNode*& head = index->buckets[node->hash & (bucketCount - 1)];
    node->next = head;
    head = node;
  }
  EngineFree(context, context->atomIndex);
  context->atomIndex = index;
}

AtomNode* Find(const EngineContext* context, const char* text, uint32_t length, uint32_t hash) {
  const AtomIndex* index = IndexOf(context);
  if (!index) return nullptr;
  // Nodes are compared by hash, then length, then bytes, so names that share a prefix or a hash
  // stay apart.
  for (AtomNode* node = index->buckets[hash & (index->bucketCount - 1)]; node; node = node->next) {
    if (node->hash == hash && node->length == length && std::memcmp(node->text, text, length) == 0) {
      return node;
    }
  }
  return nullptr;
}

void FreeNode(EngineContext* context, AtomNode* node) {
  if (!node) return;
  EngineFree(context, node->text);
  EngineFree(context, node->escapedText);
  EngineFree(context, node);
}

// Builds a complete node; nothing is linked until it is.
AtomNode* NewNode(EngineContext* context, const char* text, uint32_t length, uint32_t hash) {
  auto* node = static_cast<AtomNode*>(EngineAlloc(context, sizeof(AtomNode)));
  // The node is zeroed first so the failure handler meets null for any part not yet allocated.
  std::memset(node, 0, sizeof(AtomNode));
  EngineTry(
      context,
      [&] {
        node->text = static_cast<char*>(EngineAlloc(context, size_t{length} + 1));
        std::memcpy(node->text, text, length);
        node->text[length] = '\0';
        node->length = length;
        node->hash = hash;
        node->escapedText = NameEscapeBytes(context, text, length);
        node->escapedLength = static_cast<uint32_t>(std::strlen(node->escapedText));
      },
      [&] { FreeNode(context, node); });
  return node;
}

}  // namespace

Atom AtomFromBytes(EngineContext* context, const char* text, uint32_t length) {
  const uint32_t hash = HashBytes(text, length);
  if (AtomNode* found = Find(context, text, length, hash)) return found->atom;

  // The node is built before storage grows; if growing fails, the node is freed and no atom is
  // added.
  AtomNode* node = NewNode(context, text, length, hash);
  EngineTry(
      context,
      [&] {
        if (context->atomCount == context->atomCapacity) {
          const uint32_t capacity = GrowCapacity(context->atomCapacity);
          context->atomNodes = static_cast<AtomNode**>(
              EngineRealloc(context, context->atomNodes, capacity * sizeof(AtomNode*)));
          context->atomCapacity = capacity;
        }
        const AtomIndex* index = IndexOf(context);
        // The index is rebuilt before it would hold more atoms than buckets. Example: with 64
        // buckets and 64 atoms, the 65th atom rebuilds it with 128.
        if (!index || context->atomCount + 1 > index->bucketCount) {
          Rehash(context, index ? index->bucketCount * 2 : 64);
        }
      },
      [&] { FreeNode(context, node); });

  // The atom equals the node's position in the array, so AtomToString and AtomGetNode index that
  // array directly.
  node->atom = context->atomCount;
  context->atomNodes[context->atomCount++] = node;
  AtomIndex* index = IndexOf(context);
  AtomNode*& head = index->buckets[hash & (index->bucketCount - 1)];
  node->next = head;
  head = node;
  return node->atom;
}

Atom AtomFromString(EngineContext* context, const char* text) {
  return AtomFromBytes(context, text, static_cast<uint32_t>(std::strlen(text)));
}

const char* AtomToString(const EngineContext* context, Atom atom) {
  // An atom out of range gives nullptr here, whereas AtomGetNode raises an error.
  return atom < context->atomCount ? context->atomNodes[atom]->text : nullptr;
}

uint32_t AtomCount(const EngineContext* context) { return context->atomCount; }

int AtomExists(EngineContext* context, const char* text) {
  const uint32_t length = static_cast<uint32_t>(std::strlen(text));
  // The node found, or null, is kept in lastFoundNode.
  context->lastFoundNode = Find(context, text, length, HashBytes(text, length));
  return context->lastFoundNode ? 1 : 0;
}

void AtomTableClear(EngineContext* context) {
  for (uint32_t i = 0; i < context->atomCount; ++i) FreeNode(context, context->atomNodes[i]);
  EngineFree(context, context->atomNodes);
  EngineFree(context, context->atomIndex);
  context->atomNodes = nullptr;
  context->atomIndex = nullptr;
  context->atomCount = 0;
  context->atomCapacity = 0;
  context->lastFoundNode = nullptr;
}

Atom WellKnownAtom(EngineContext* context, WellKnownName name) {
  uint32_t& slot = context->wellKnownNames[name];
  // kNoAtom marks a name not yet interned; the first call interns it and later calls return the
  // cached atom.
  if (slot == kNoAtom) slot = AtomFromString(context, WellKnownNameText(name));
  return slot;
}

const AtomNode* AtomGetNode(EngineContext* context, Atom atom) {
  if (atom >= context->atomCount) RaiseError(context, err::kOutOfBound);
  return context->atomNodes[atom];
}

}  // namespace tavex
