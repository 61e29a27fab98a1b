// The signature field's name: the one asked for, or, when the document's
// form already has a field of that name (a document signed before), the
// next free one, so that the new signature is a field of its own.
#include <cstring>

#include "engine/core/base/engine_buffer.h"
#include "engine/core/base/text_string.h"
#include "engine/core/base/well_known_names.h"
#include "engine/core/base/writers.h"
#include "engine/core/objects/visited_objects.h"
#include "engine/signing/signature/signature_detail.h"

namespace tavex {
namespace {

// Field trees deeper than this are not searched: the walk recurses once
// per level, and no real form nests so deep.
constexpr uint32_t kMaxFieldDepth = 256;
// Longer runs of digits are part of the name rather than a counter.
constexpr uint32_t kMaxCounterDigits = 9;

struct NameSearch {
  EngineContext* context;
  VisitedObjects* visited;
};

// Whether a field among nodes has the full name: each T matches the part of
// the name up to a dot (or its end), a node without T passes the name on to
// its kids unchanged.
bool HasFieldNamed(const NameSearch& search, CosObject* nodes, const char* name,
                   uint32_t length, uint32_t depth) {
  if (CosGetKind(nodes) != kCosArray || depth >= kMaxFieldDepth) return false;
  for (uint32_t i = 0; i < CosArrayCount(nodes); ++i) {
    CosObject* node = CosArrayGet(nodes, i);
    if (CosGetKind(node) != kCosDict) continue;
    if (CosIsIndirect(node) && !search.visited->Mark(CosGetObjectNumber(node))) continue;
    CosObject* kids = CosDictGet(node, WellKnownAtom(search.context, kNameKids));
    CosObject* t = CosDictGet(node, WellKnownAtom(search.context, kNameT));
    if (CosGetKind(t) != kCosString) {
      if (HasFieldNamed(search, kids, name, length, depth + 1)) return true;
      continue;
    }
    uint32_t tLength = 0;
    const uint8_t* tBytes = CosGetString(t, tLength);
    for (uint32_t end = 0; end <= length; ++end) {
      if (end < length && name[end] != '.') continue;
      if (!TextStringEqualsWinAnsi(tBytes, tLength, name, end)) continue;
      if (end == length) return true;
      if (HasFieldNamed(search, kids, name + end + 1, length - end - 1, depth + 1)) return true;
    }
  }
  return false;
}

bool NameTaken(EngineDocument* document, CosObject* fields, const char* name, uint32_t length) {
  VisitedObjects visited(document->context);
  return HasFieldNamed(NameSearch{document->context, &visited}, fields, name, length, 0);
}

}  // namespace

void SigChooseFieldName(EngineDocument* document, SignatureRecord* record) {
  EngineContext* context = document->context;
  if (!record->fieldName || !record->fieldName[0]) return;
  CosObject* acroForm = CosDictGet(document->root, WellKnownAtom(context, kNameAcroForm));
  if (CosGetKind(acroForm) != kCosDict) return;
  CosObject* fields = CosDictGet(acroForm, WellKnownAtom(context, kNameFields));
  const char* name = record->fieldName;
  const auto length = static_cast<uint32_t>(std::strlen(name));
  if (!NameTaken(document, fields, name, length)) return;
  // "Signature1" is followed by "Signature2", "Sig" by "Sig2".
  uint32_t stem = length;
  while (stem > 0 && name[stem - 1] >= '0' && name[stem - 1] <= '9') --stem;
  uint32_t counter = 1;
  if (stem < length && length - stem <= kMaxCounterDigits) {
    counter = 0;
    for (uint32_t i = stem; i < length; ++i) counter = counter * 10 + uint32_t(name[i] - '0');
  } else {
    stem = length;
  }
  EngineBuffer candidate(context);
  // Each taken name is a field of the tree, so the search ends within as
  // many steps as the form has fields.
  do {
    ++counter;
    char digits[12];
    IntegerToText(static_cast<int32_t>(counter), digits);
    candidate.Clear();
    candidate.Append(name, stem);
    candidate.Append(digits, std::strlen(digits));
  } while (NameTaken(document, fields, reinterpret_cast<const char*>(candidate.data()),
                     static_cast<uint32_t>(candidate.size())));
  candidate.Push(0);
  SigSetFieldName(record, reinterpret_cast<const char*>(candidate.data()));
}

}  // namespace tavex
