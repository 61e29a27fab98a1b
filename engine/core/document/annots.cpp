// Creating annotations on a page and setting their common entries.
#include "engine/core/document/annots.h"

#include <cstdint>
#include <iterator>

#include "engine/core/base/owned.h"
#include "engine/core/document/entry_writers.h"
#include "engine/core/document/page_annots.h"
#include "engine/core/document/page_list.h"
#include "engine/core/document/pages.h"

namespace tavex {
namespace {

constexpr WellKnownName kStampNames[] = {
    kNameApproved,   kNameAsIs,          kNameConfidential,   kNameDepartmental, kNameDraft,
    kNameExperimental, kNameExpired,     kNameFinal,          kNameForComment,
    kNameForPublicRelease, kNameNotApproved, kNameNotForPublicRelease, kNameSold, kNameTopSecret};

WellKnownName IconName(uint32_t icon) {
  switch (icon) {
    case 1: return kNameComment;
    case 2: return kNameHelp;
    case 3: return kNameInsert;
    case 4: return kNameKey;
    case 5: return kNameNewParagraph;
    case 6: return kNameParagraph;
    default: return kNameNote;
  }
}

WellKnownName HighlightName(uint32_t mode) {
  switch (mode) {
    case 0: return kNameN;
    case 2: return kNameO;
    case 3: return kNameP;
    default: return kNameI;
  }
}

// A new annotation of the subtype; Type and Subtype come first.
CosObject* NewAnnotation(EngineDocument* document, uint32_t page, WellKnownName subtype) {
  DocGetPageDict(document, page);  // checks the index first
  CosObject* annotation = CosNewDict(document, 1, 6);
  PutName(annotation, kNameType, kNameAnnot);
  PutName(annotation, kNameSubtype, subtype);
  return annotation;
}

void PutRect(CosObject* annotation, const Rect& rect) {
  const Rect r = RectNormalize(rect);
  CosDictPutOrFree(annotation, kNameRect,
                   NewRealArray(annotation->document, {r.left, r.bottom, r.right, r.top}));
}

void AttachToPage(EngineDocument* document, uint32_t page, CosObject* annotation) {
  CosArrayAppend(PageAnnotsToAppendTo(DocGetPageDict(document, page)), annotation);
}

CosObject* NewLink(EngineDocument* document, uint32_t page, const Rect& rect, WellKnownName key,
                   CosObject* target, uint32_t highlight, uint8_t border) {
  CosObject* annotation = NewAnnotation(document, page, kNameLink);
  if (border == 0) CosDictPutOrFree(annotation, kNameBorder, CosNewArray(document, 0, 0));
  CosDictPut(annotation, WellKnownAtom(document->context, key), target);
  PutName(annotation, kNameH, HighlightName(highlight));
  PutRect(annotation, rect);
  AttachToPage(document, page, annotation);
  return annotation;
}

}  // namespace

CosObject* AnnotNewText(EngineDocument* document, uint32_t page, Rect rect, const void* contents,
                        uint32_t length, uint8_t open, uint32_t icon) {
  return AnnotNewTextByRef(document, page, &rect, contents, length, open, icon);
}

CosObject* AnnotNewTextByRef(EngineDocument* document, uint32_t page, const Rect* rect,
                             const void* contents, uint32_t length, uint8_t open, uint32_t icon) {
  CosObject* annotation = NewAnnotation(document, page, kNameText);
  PutString(annotation, kNameContents, contents, length);
  PutBoolean(annotation, kNameOpen, open);
  PutName(annotation, kNameName, IconName(icon));
  PutRect(annotation, *rect);
  AttachToPage(document, page, annotation);
  return annotation;
}

CosObject* AnnotNewDestLink(EngineDocument* document, uint32_t page, Rect rect,
                            CosObject* destination, uint32_t highlight, uint8_t border) {
  return NewLink(document, page, rect, kNameDest, destination, highlight, border);
}

CosObject* AnnotNewDestLinkByRef(EngineDocument* document, uint32_t page, const Rect* rect,
                                 CosObject* destination, uint32_t highlight, uint8_t border) {
  return NewLink(document, page, *rect, kNameDest, destination, highlight, border);
}

CosObject* AnnotNewLink(EngineDocument* document, uint32_t page, Rect rect, CosObject* action,
                        uint32_t highlight, uint8_t border) {
  return NewLink(document, page, rect, kNameA, action, highlight, border);
}

CosObject* AnnotNewLinkByRef(EngineDocument* document, uint32_t page, const Rect* rect,
                             CosObject* action, uint32_t highlight, uint8_t border) {
  return NewLink(document, page, *rect, kNameA, action, highlight, border);
}

CosObject* AnnotNewStamp(EngineDocument* document, uint32_t page, Rect rect, const void* contents,
                         uint32_t length, uint32_t stamp) {
  return AnnotNewStampByRef(document, page, &rect, contents, length, stamp);
}

CosObject* AnnotNewStampByRef(EngineDocument* document, uint32_t page, const Rect* rect,
                              const void* contents, uint32_t length, uint32_t stamp) {
  CosObject* annotation = NewAnnotation(document, page, kNameStamp);
  PutString(annotation, kNameContents, contents, length);
  if (stamp != kStampWithoutName) {
    PutName(annotation, kNameName, stamp < kStampWithoutName ? kStampNames[stamp] : kNameDraft);
  }
  PutRect(annotation, *rect);
  AttachToPage(document, page, annotation);
  return annotation;
}

void AnnotSetFlags(CosObject* annotation, uint16_t flags) {
  PutInteger(annotation, kNameF, flags);
}

void AnnotSetFlagsReal(CosObject* annotation, double flags) {
  PutReal(annotation, kNameF, flags);
}

void AnnotSetAppearance(CosObject* annotation, uint32_t kind, CosObject* appearance) {
  static constexpr WellKnownName kKinds[] = {kNameN, kNameR, kNameD};
  EngineDocument* document = annotation->document;
  const Atom key = WellKnownAtom(document->context, kNameAP);
  CosObject* appearances = CosDictGet(annotation, key);
  if (appearances->kind != kCosDict) {
    CosDictPutOrFree(annotation, key, CosNewDict(document, 0, 1));
    appearances = CosDictGet(annotation, key);
  }
  const WellKnownName name = kind < std::size(kKinds) ? kKinds[kind] : kNameN;
  CosDictPut(appearances, WellKnownAtom(document->context, name), appearance);
}

void AnnotSetTitle(CosObject* annotation, const void* title, uint32_t length) {
  PutString(annotation, kNameT, title, length);
}

void AnnotSetName(CosObject* annotation, const void* name, uint32_t length) {
  PutString(annotation, kNameNM, name, length);
}

void AnnotSetColor(CosObject* annotation, DeviceColor color) {
  AnnotSetColorByRef(annotation, &color);
}

void AnnotSetColorByRef(CosObject* annotation, const DeviceColor* color) {
  EngineContext* context = CosContext(annotation);
  if (annotation->kind != kCosDict) RaiseError(context, err::kInvalidObject);
  if (color->components != 3) RaiseError(context, err::kCannotUseColorDevice);
  const double* v = color->values;
  CosDictPutOrFree(annotation, kNameC, NewRealArray(annotation->document, {v[0], v[1], v[2]}));
}

void AnnotSetAction(CosObject* annotation, CosObject* action) {
  CosDictPut(annotation, WellKnownAtom(CosContext(annotation), kNameA), action);
}

void AnnotSetBorder(CosObject* annotation, uint32_t style, CosObject* dash, double width) {
  static constexpr WellKnownName kStyles[] = {kNameS, kNameD, kNameB, kNameI, kNameU};
  EngineDocument* document = annotation->document;
  CosObject* border = CosNewDict(document, 0, 4);
  {
    Owned<CosObject> guard{border};
    PutName(border, kNameType, kNameBorder);
    PutReal(border, kNameW, width);
    PutName(border, kNameS, style < std::size(kStyles) ? kStyles[style] : kNameS);
    if (style == 1) CosDictPut(border, WellKnownAtom(document->context, kNameD), dash);
    guard.Release();
  }
  CosDictPutOrFree(annotation, kNameBS, border);
}

}  // namespace tavex
