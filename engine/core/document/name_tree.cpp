// Looking keys up in name trees and inserting them.
#include "engine/core/document/name_tree.h"

#include <algorithm>
#include <cstring>

#include "engine/core/objects/cos_put.h"
#include "engine/core/document/document.h"
#include "engine/core/objects/visited_objects.h"
#include "engine/core/base/well_known_names.h"

namespace tavex {
namespace {

struct Key {
  const uint8_t* bytes;
  uint32_t length;
};

// Bytes compare as unsigned values; a prefix sorts before the longer key.
int Compare(Key key, const CosObject* string) {
  const uint32_t common = std::min(key.length, string->string.length);
  const int bytes = common == 0 ? 0 : std::memcmp(key.bytes, string->string.data, common);
  if (bytes != 0) return bytes;
  if (key.length == string->string.length) return 0;
  return key.length < string->string.length ? -1 : 1;
}

// The node's Limits when it is an array of at least two strings.
CosObject* StringLimits(CosObject* node) {
  CosObject* limits = CosDictGet(node, WellKnownAtom(CosContext(node), kNameLimits));
  if (limits->kind != kCosArray || CosArrayCount(limits) < 2) return nullptr;
  if (CosArrayGet(limits, 0)->kind != kCosString || CosArrayGet(limits, 1)->kind != kCosString) {
    return nullptr;
  }
  return limits;
}

CosObject* NewKeyString(EngineDocument* document, Key key) {
  return CosNewString(document, 0, key.bytes, key.length);
}

// Sets one end of a Limits array (least 0, greatest 1) when that item is a
// string.
void SetLimit(CosObject* node, uint32_t end, Key key) {
  CosObject* limits = CosDictGet(node, WellKnownAtom(CosContext(node), kNameLimits));
  if (limits->kind != kCosArray || CosArrayCount(limits) < 2) return;
  CosObject* item = CosArrayGet(limits, end);
  if (item->kind == kCosString) CosSetString(item, key.bytes, key.length);
}

// Puts key and value as a pair at index; on failure the leaf is as before
// and the value still the caller's.
void InsertPair(EngineDocument* document, CosObject* names, uint32_t index, Key key,
                CosObject* value) {
  CosArrayInsertOrFree(names, NewKeyString(document, key), index);
  EngineTry(
      document->context, [&] { CosArrayInsert(names, value, index + 1); },
      [&] { CosArrayRemove(names, index); });
}

void InsertIntoLeaf(EngineDocument* document, CosObject* node, CosObject* names, Key key,
                    CosObject* value) {
  const uint32_t count = CosArrayCount(names);
  for (uint32_t i = 0; i < count; i += 2) {
    CosObject* pairKey = CosArrayGet(names, i);
    if (pairKey->kind != kCosString) continue;
    const int order = Compare(key, pairKey);
    if (order == 0) {
      // The new value goes in before the old one leaves, so a failure
      // changes nothing.
      CosArrayInsert(names, value, i + 1);
      CosArrayRemove(names, i + 2);
      return;
    }
    if (order < 0) {
      InsertPair(document, names, i, key, value);
      if (i == 0) SetLimit(node, 0, key);
      return;
    }
  }
  InsertPair(document, names, count, key, value);
  SetLimit(node, 1, key);
}

// Gives a node without Names or Kids a one-pair leaf and its Limits.
void MakeLeaf(EngineDocument* document, CosObject* node, Key key, CosObject* value) {
  EngineContext* context = document->context;
  const Atom namesKey = WellKnownAtom(context, kNameNames);
  CosDictPutOrFree(node, namesKey, CosNewArray(document, 0, 2));
  CosObject* names = CosDictGet(node, namesKey);
  EngineTry(
      context, [&] { InsertPair(document, names, 0, key, value); },
      [&] { CosDictRemove(node, namesKey); });
  CosObject* limits = CosNewArray(document, 0, 2);
  EngineTry(
      context,
      [&] {
        CosArrayAppendOrFree(limits, NewKeyString(document, key));
        CosArrayAppendOrFree(limits, NewKeyString(document, key));
      },
      [&] { CosFree(limits); });
  CosDictPutOrFree(node, kNameLimits, limits);
}

// The kid of an intermediate node that the key goes into, widening the
// Limits it passes on the way.
CosObject* ChooseKid(EngineContext* context, CosObject* kids, Key key) {
  const uint32_t count = CosArrayCount(kids);
  for (uint32_t i = 0; i < count; ++i) {
    CosObject* kid = CosArrayGet(kids, i);
    if (kid->kind != kCosDict || !kid->indirect) RaiseError(context, err::kCannotInsertName);
    CosObject* limits = StringLimits(kid);
    if (!limits) RaiseError(context, err::kCannotInsertName);
    CosObject* least = CosArrayGet(limits, 0);
    CosObject* greatest = CosArrayGet(limits, 1);
    if (Compare(key, least) < 0) CosSetString(least, key.bytes, key.length);
    if (Compare(key, greatest) <= 0) return kid;
    if (i + 1 == count) {
      CosSetString(greatest, key.bytes, key.length);
      return kid;
    }
  }
  // An intermediate node without kids has nowhere to put the key.
  RaiseError(context, err::kCannotInsertName);
}

}  // namespace

CosObject* NameTreeFind(EngineDocument* document, CosObject* root, const uint8_t* key,
                        uint32_t length) {
  CosObject* none = &document->nullObject;
  if (length == 0 || root->kind != kCosDict) return none;
  EngineContext* context = document->context;
  const Atom namesKey = WellKnownAtom(context, kNameNames);
  const Atom kidsKey = WellKnownAtom(context, kNameKids);
  const Key wanted{key, length};
  VisitedObjects visited(context);
  if (root->indirect) visited.Mark(root->number);
  for (CosObject* node = root;;) {
    CosObject* names = CosDictGet(node, namesKey);
    if (names->kind == kCosArray) {
      const uint32_t count = CosArrayCount(names);
      for (uint32_t i = 0; i < count; i += 2) {
        CosObject* pairKey = CosArrayGet(names, i);
        if (pairKey->kind != kCosString || Compare(wanted, pairKey) != 0) continue;
        return node == root ? CosArrayGetRaw(names, i + 1) : CosArrayGet(names, i + 1);
      }
      return none;
    }
    CosObject* kids = CosDictGet(node, kidsKey);
    if (kids->kind != kCosArray) return none;
    CosObject* next = nullptr;
    for (uint32_t i = 0; i < CosArrayCount(kids) && !next; ++i) {
      CosObject* kid = CosArrayGet(kids, i);
      if (kid->kind != kCosDict || !kid->indirect) continue;
      CosObject* limits = StringLimits(kid);
      if (limits && Compare(wanted, CosArrayGet(limits, 0)) >= 0 &&
          Compare(wanted, CosArrayGet(limits, 1)) <= 0) {
        next = kid;
      }
    }
    if (!next || !visited.Mark(next->number)) return none;
    node = next;
  }
}

void NameTreeInsert(EngineDocument* document, CosObject* root, CosObject* value,
                    const uint8_t* key, uint32_t length) {
  if (length == 0) return;
  EngineContext* context = document->context;
  if (root->kind != kCosDict) RaiseError(context, err::kCannotInsertName);
  const Atom namesKey = WellKnownAtom(context, kNameNames);
  const Atom kidsKey = WellKnownAtom(context, kNameKids);
  const Key wanted{key, length};
  VisitedObjects visited(context);
  if (root->indirect) visited.Mark(root->number);
  for (CosObject* node = root;;) {
    CosObject* names = CosDictGet(node, namesKey);
    if (names->kind == kCosArray) {
      InsertIntoLeaf(document, node, names, wanted, value);
      return;
    }
    CosObject* kids = CosDictGet(node, kidsKey);
    if (kids->kind != kCosArray) {
      if (node != root) RaiseError(context, err::kCannotInsertName);
      MakeLeaf(document, node, wanted, value);
      return;
    }
    node = ChooseKid(context, kids, wanted);
    if (!visited.Mark(node->number)) RaiseError(context, err::kCannotInsertName);
  }
}

}  // namespace tavex
