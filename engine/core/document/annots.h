// Annotations on a page: text notes, links to a destination or with an
// action, and rubber stamps, and the common annotation entries. An
// annotation handle is its indirect annotation dictionary. Rectangles given
// by any two opposite corners are stored normalised.
#pragma once

#include <cstdint>

#include "engine/core/base/device_color.h"
#include "engine/core/base/writers.h"
#include "engine/core/document/document.h"
#include "engine/core/objects/cos.h"

namespace tavex {

// Text icons: 1 Comment, 2 Help, 3 Insert, 4 Key, 5 NewParagraph,
// 6 Paragraph, any other Note.
// Link highlight modes: 0 N, 1 I, 2 O, 3 P, any other I.
// Stamp names 0-13 in the order Approved, AsIs, Confidential, Departmental,
// Draft, Experimental, Expired, Final, ForComment, ForPublicRelease,
// NotApproved, NotForPublicRelease, Sold, TopSecret; 14 no name; above 14
// Draft.
inline constexpr uint32_t kStampWithoutName = 14;

// The creators append the new annotation to the page's Annots (a page
// without an Annots array gets a new one, one whose array other objects
// share gets its own copy: see PageAnnotsToAppendTo); a page index not below the page
// count raises 7. A border flag of 0 writes an empty Border array.
CosObject* AnnotNewText(EngineDocument* document, uint32_t page, Rect rect, const void* contents,
                        uint32_t length, uint8_t open, uint32_t icon);
CosObject* AnnotNewTextByRef(EngineDocument* document, uint32_t page, const Rect* rect,
                             const void* contents, uint32_t length, uint8_t open, uint32_t icon);
CosObject* AnnotNewDestLink(EngineDocument* document, uint32_t page, Rect rect,
                            CosObject* destination, uint32_t highlight, uint8_t border);
CosObject* AnnotNewDestLinkByRef(EngineDocument* document, uint32_t page, const Rect* rect,
                                 CosObject* destination, uint32_t highlight, uint8_t border);
CosObject* AnnotNewLink(EngineDocument* document, uint32_t page, Rect rect, CosObject* action,
                        uint32_t highlight, uint8_t border);
CosObject* AnnotNewLinkByRef(EngineDocument* document, uint32_t page, const Rect* rect,
                             CosObject* action, uint32_t highlight, uint8_t border);
CosObject* AnnotNewStamp(EngineDocument* document, uint32_t page, Rect rect, const void* contents,
                         uint32_t length, uint32_t stamp);
CosObject* AnnotNewStampByRef(EngineDocument* document, uint32_t page, const Rect* rect,
                              const void* contents, uint32_t length, uint32_t stamp);

void AnnotSetFlags(CosObject* annotation, uint16_t flags);
void AnnotSetFlagsReal(CosObject* annotation, double flags);
// kind 0 N, 1 R, 2 D, any other N; an AP that is not a dictionary is
// replaced.
void AnnotSetAppearance(CosObject* annotation, uint32_t kind, CosObject* appearance);
void AnnotSetTitle(CosObject* annotation, const void* title, uint32_t length);
void AnnotSetName(CosObject* annotation, const void* name, uint32_t length);
// An RGB colour: another component count raises 0x40002, an annotation
// that is not a dictionary 0x10002.
void AnnotSetColor(CosObject* annotation, DeviceColor color);
void AnnotSetColorByRef(CosObject* annotation, const DeviceColor* color);
void AnnotSetAction(CosObject* annotation, CosObject* action);
// style 0 S, 1 D (with the dash array), 2 B, 3 I, 4 U, any other S; width
// in points.
void AnnotSetBorder(CosObject* annotation, uint32_t style, CosObject* dash, double width);

}  // namespace tavex
