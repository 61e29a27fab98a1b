// A document's save options, version, information dictionary and measuring
// device.
#include <algorithm>
#include <iterator>

#include "engine/core/objects/cos_put.h"
#include "engine/core/document/document.h"
#include "engine/core/base/measure_context.h"
#include "engine/core/base/well_known_names.h"

namespace tavex {
namespace {

// Reads and sets fields of EngineDocument that shape the next save: on/off flags, the JPEG
// quality, the minor version, the measuring device and the Info dictionary's string entries. Info
// entries are addressed by their index in kInfoKeys, so 0 is Creator and 7 is ModDate. The version
// is shared state: turning object streams on raises it. The first DocSetInfo on a document without
// an Info dictionary makes one that already holds the engine's Producer.
constexpr WellKnownName kInfoKeys[] = {
    kNameCreator, kNameAuthor,   kNameCreationDate, kNameProducer,
    kNameTitle,   kNameSubject,  kNameKeywords,     kNameModDate,
};
constexpr int32_t kInfoKeyCount = static_cast<int32_t>(std::size(kInfoKeys));

// Object streams came with PDF 1.5.
constexpr int32_t kObjectStreamsMinorVersion = 5;

bool IsDict(const CosObject* object) { return object->kind == kCosDict; }

}  // namespace

uint8_t DocIsEncrypted(const EngineDocument* document) {
  // A null document reads as not encrypted.
  return document ? document->encrypted : 0;
}

void DocSetLinearized(EngineDocument* document, uint8_t flag) {
  document->saveLinearized = flag != 0;
}

void DocSetCompactOnSave(EngineDocument* document, uint8_t flag) {
  document->compactOnSave = flag != 0;
}

void DocSetObjectStreams(EngineDocument* document, uint8_t flag) {
  document->objectStreams = flag != 0;
  // Only turning streams on touches the version, and DocRequireMinorVersion never lowers it, so
  // turning them off later leaves the raised version.
  if (flag) DocRequireMinorVersion(document, kObjectStreamsMinorVersion);
}

void DocSetJpegQuality(EngineDocument* document, int32_t quality) {
  // Values outside 0..100 raise before the narrowing cast, so the stored quality always fits in a
  // byte.
  if (quality < 0 || quality > 100) RaiseError(document->context, err::kInvalidJpegQuality);
  document->jpegQuality = static_cast<uint8_t>(quality);
}

void DocSetColorCompression(EngineDocument* document, uint8_t flag) {
  document->colorImagesDct = flag != 0;
}

void DocSetMonoCompression(EngineDocument* document, uint8_t flag) {
  document->monoImagesJbig2 = flag != 0;
}

void DocSetOpenAfterSave(EngineDocument* document, uint8_t flag) {
  document->openAfterSave = flag != 0;
}

void DocSetMeasureDC(EngineDocument* document, const MeasureContext* measure) {
  // The new device is made first, so a refused one leaves the old in place.
  MeasureContext* replacement = MeasureContextNew(document->context, measure);
  MeasureContextFree(document->context, document->measureDC);
  document->measureDC = replacement;
  // The flag records whether the device was made from no description at all.
  document->measureDCFromScreen = measure == nullptr;
}

int32_t DocGetMinorVersion(const EngineDocument* document) { return document->minorVersion; }

void DocRequireMinorVersion(EngineDocument* document, int32_t minorVersion) {
  // The version only rises: requiring 4 on a document at 6 keeps 6.
  document->minorVersion = std::max(document->minorVersion, minorVersion);
}

const uint8_t* DocGetInfo(EngineDocument* document, int32_t keyIndex, uint32_t& length) {
  length = 0;
  // length is zeroed first, so it reads 0 on every path that answers null.
  if (!IsDict(document->info) || keyIndex < 0 || keyIndex >= kInfoKeyCount) return nullptr;
  CosObject* value =
      CosDictGet(document->info, WellKnownAtom(document->context, kInfoKeys[keyIndex]));
  // A missing entry, or one of another kind such as a name, also answers null.
  if (value->kind != kCosString) return nullptr;
  return CosGetString(value, length);
}

void DocSetInfo(EngineDocument* document, int32_t keyIndex, const void* bytes, uint32_t length) {
  // The dictionary is made before the index is checked, so even an out-of-range index leaves the
  // document with an Info dictionary holding Producer.
  if (!IsDict(document->info)) {
    CosObject* info = CosNewDict(document, 1, 1);
    document->info = info;
    CosDictPutOrFree(info, kNameProducer,
                     CosNewString(document, 0, kEngineProducer, sizeof kEngineProducer - 1));
  }
  if (keyIndex < 0 || keyIndex >= kInfoKeyCount) return;
  // The string takes length bytes as given, so zero bytes inside it are kept; a string the put
  // refuses is freed before the error passes on.
  CosDictPutOrFree(document->info, kInfoKeys[keyIndex], CosNewString(document, 0, bytes, length));
}

CosObject* DocGetRoot(EngineDocument* document) { return document->root; }

}  // namespace tavex
