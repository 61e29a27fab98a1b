// The objects a signed save adds to the document: the signature dictionary,
// the signature field's widget, its place in the AcroForm and on the page,
// and the byte range once the file's layout is known.
#include <cstring>
#include <ctime>

#include "engine/core/base/well_known_names.h"
#include "engine/core/document/page_annots.h"
#include "engine/core/document/page_list.h"
#include "engine/core/objects/cos_put.h"
#include "engine/core/objects/cos_text.h"
#include "engine/signing/signature/signature_detail.h"

namespace tavex {
namespace {

// The widest offset a ByteRange can hold: the placeholders are written this
// wide, so the patched values never move a byte of the file.
constexpr int32_t kByteRangePlaceholder = 2147483647;
// Print and Locked.
constexpr int32_t kWidgetFlags = 132;
// These are bits 1 and 2 of SigFlags: SignaturesExist and AppendOnly.
constexpr int32_t kSigFlagsSignaturesAppendOnly = 3;

// Adds a direct name object under key, with the name text turned into an atom of the document's
// context.
void PutName(CosObject* dict, WellKnownName key, const char* name) {
  EngineDocument* document = dict->document;
  CosDictPutOrFree(dict, key, CosNewName(document, 0, AtomFromString(document->context, name)));
}

// A null text becomes an empty string, so the key is always written.
void PutText(CosObject* dict, WellKnownName key, const char* text) {
  const char* bytes = text ? text : "";
  CosDictPutOrFree(dict, key,
                CosNewString(dict->document, 0, bytes, static_cast<uint32_t>(std::strlen(bytes))));
}

// The value's bytes as Contents: the whole prepared buffer, zeros included.
CosObject* NewContents(EngineDocument* document, const SignatureRecord* record) {
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  if (record->valuePkcs7) {
    const auto* info = static_cast<const Pkcs7ContentInfo*>(record->value);
    bytes = info->encoding;
    // This is the reserved length, not the length of the current encoding: the placeholder must be
    // as wide as the final signature so that signing can overwrite it in place.
    length = static_cast<uint32_t>(info->reservedLength);
  } else {
    const auto* value = static_cast<const SigValue*>(record->value);
    bytes = value->encoding;
    length = static_cast<uint32_t>(value->encodingLength);
  }
  CosObject* contents = CosNewString(document, 0, bytes, length);
  // Contents is written as a hex string.
  CosStringSetHex(contents, 1);
  return contents;
}

}  // namespace

void SigWriteDictionary(EngineDocument* document) {
  SignatureRecord* record = SigArmedRecord(document);
  // Without a prepared value there is nothing to put in Contents, so no dictionary is made.
  if (!record || !record->value) return;
  CosObject* dict = CosNewDict(document, 1, 9);
  PutName(dict, kNameType, "Sig");
  // The format follows valuePkcs7, the format the value was prepared in, so Filter, SubFilter and
  // Contents always agree.
  if (record->valuePkcs7) {
    PutName(dict, kNameFilter, "Adobe.PPKMS");
    PutName(dict, kNameSubFilter, "adbe.pkcs7.sha1");
  } else {
    PutName(dict, kNameFilter, "Adobe.PPKLite");
    PutName(dict, kNameSubFilter, "adbe.x509.rsa_sha1");
  }
  CosDictPutOrFree(dict, kNameContents, NewContents(document, record));
  // Only the raw format carries the signer's certificate, as Cert, in its DER encoding.
  if (!record->valuePkcs7) {
    const X509Certificate* certificate = record->keyPair->certificate;
    CosDictPutOrFree(dict, kNameCert,
                  CosNewString(document, 0, certificate->encoding,
                               static_cast<uint32_t>(certificate->encodingLength)));
  }
  PutText(dict, kNameName, record->signerName);
  char time[kSigTimeLength + 1];
  // M is the time at which the dictionary is written, not the time the value was prepared.
  SigFormatTime(std::time(nullptr), time);
  PutText(dict, kNameM, time);
  // Reason goes through CosNewTextString, while Name is a plain string of the given bytes.
  CosDictPutOrFree(dict, kNameReason,
                   CosNewTextString(document, 0, record->reason ? record->reason : ""));
  // ByteRange starts as 0 followed by three placeholders of the widest value. SigPatchByteRange
  // fills in the real offsets once the layout is known.
  CosObject* byteRange = CosNewArray(document, 0, 4);
  CosDictPutOrFree(dict, kNameByteRange, byteRange);
  CosArrayAppendOrFree(byteRange, CosNewInteger(document, 0, 0));
  for (int i = 0; i < 3; ++i) CosArrayAppendOrFree(byteRange, CosNewInteger(document, 0, kByteRangePlaceholder));
  // The dictionary is kept so that the widget can name it as V and the byte range can be patched.
  record->signatureDict = dict;
}

void SigWriteWidget(EngineDocument* document) {
  SignatureRecord* record = SigArmedRecord(document);
  if (!record) return;
  // The page list is built on demand before the pages are counted.
  if (!document->pageList) DocBuildPageList(document);
  const int32_t pageCount = static_cast<int32_t>(DocGetPageCount(document));
  // The page number is checked before anything is made, so a bad number leaves no stray widget.
  if (record->pageNumber < 1 || record->pageNumber > pageCount) {
    RaiseError(document->context, err::kOutOfBound);
  }
  // pageNumber is 1-based, while the page index is 0-based.
  CosObject* page = DocGetPageDict(document, static_cast<uint32_t>(record->pageNumber - 1));
  CosObject* widget = CosNewDict(document, 1, 8);
  CosDictPutOrFree(widget, kNameF, CosNewInteger(document, 0, kWidgetFlags));
  PutName(widget, kNameType, "Annot");
  CosObject* rect = CosNewArray(document, 0, 4);
  CosDictPutOrFree(widget, kNameRect, rect);
  for (double side : record->rect) CosArrayAppendOrFree(rect, CosNewReal(document, 0, side));
  PutName(widget, kNameFT, "Sig");
  PutName(widget, kNameSubtype, "Widget");
  // P refers to the existing page dictionary, which is not owned here, so the plain put is used.
  CosDictPut(widget, WellKnownAtom(document->context, kNameP), page);
  // The field name is settled before T is written, so a document that already holds a field of
  // that name gets the next free one.
  SigChooseFieldName(document, record);
  CosDictPutOrFree(widget, kNameT,
                   CosNewTextString(document, 0, record->fieldName ? record->fieldName : ""));
  // V is set only when SigWriteDictionary has run before this call.
  if (record->signatureDict) {
    CosDictPut(widget, WellKnownAtom(document->context, kNameV), record->signatureDict);
  }
  record->widget = widget;
}

void SigAddToAcroForm(EngineDocument* document) {
  SignatureRecord* record = SigArmedRecord(document);
  if (!record || !record->widget) return;
  EngineContext* context = document->context;
  CosObject* acroForm = CosDictGet(document->root, WellKnownAtom(context, kNameAcroForm));
  // A missing or malformed AcroForm is replaced by a new indirect dictionary.
  if (acroForm->kind != kCosDict) {
    acroForm = CosNewDict(document, 1, 2);
    CosDictPut(document->root, WellKnownAtom(context, kNameAcroForm), acroForm);
  }
  CosObject* fields = CosDictGet(acroForm, WellKnownAtom(context, kNameFields));
  // In the same way, a Fields entry that is not an array is replaced by a new one.
  if (fields->kind != kCosArray) {
    fields = CosNewArray(document, 0, 1);
    CosDictPutOrFree(acroForm, kNameFields, fields);
  }
  // The widget is both the field and its annotation, so the same object goes into Fields and,
  // later, into the page's Annots.
  CosArrayAppend(fields, record->widget);
  CosObject* flags = CosDictGet(acroForm, WellKnownAtom(context, kNameSigFlags));
  // An existing SigFlags integer is set to 3, not combined with its old bits.
  if (flags->kind == kCosInteger) {
    CosSetInteger(flags, kSigFlagsSignaturesAppendOnly);
  } else {
    CosDictPutOrFree(acroForm, kNameSigFlags, CosNewInteger(document, 0, kSigFlagsSignaturesAppendOnly));
  }
}

void SigAddToPage(EngineDocument* document) {
  SignatureRecord* record = SigArmedRecord(document);
  if (!record || !record->widget) return;
  // A widget exists only after SigWriteWidget has checked this page number against the page count.
  CosObject* page = DocGetPageDict(document, static_cast<uint32_t>(record->pageNumber - 1));
  CosArrayAppend(PageAnnotsToAppendTo(page), record->widget);
}

void SigPatchByteRange(EngineDocument* document, int32_t second, int32_t third, int32_t fourth) {
  SignatureRecord* record = SigArmedRecord(document);
  if (!record || !record->signatureDict || record->signatureDict->kind != kCosDict) return;
  CosObject* byteRange =
      CosDictGet(record->signatureDict, WellKnownAtom(document->context, kNameByteRange));
  if (byteRange->kind != kCosArray || CosArrayCount(byteRange) < 4) return;
  // The written width of the placeholder array is recorded on the first patch only, so later
  // patches pad to that same width.
  if (byteRange->array.reservedWidth == 0) byteRange->array.reservedWidth = CosWrittenLength(byteRange);
  const int32_t values[3] = {second, third, fourth};
  // Entry 0 stays 0. For a 9000-byte file whose Contents string spans bytes 1000 to 6000, the call
  // gets 1000, 6000 and 3000, giving [0 1000 6000 3000].
  for (uint32_t i = 0; i < 3; ++i) CosSetInteger(CosArrayGet(byteRange, i + 1), values[i]);
}

}  // namespace tavex
