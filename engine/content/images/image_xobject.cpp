// Turning a raster image into an image XObject, one writer per compression.
#include "engine/content/ccitt/ccitt.h"
#include "engine/content/images/images.h"
#include "engine/content/jbig2/jbig2.h"
#include "engine/content/jpeg/jpeg.h"
#include "engine/core/base/well_known_names.h"
#include "engine/core/filters/deferred_deflate.h"
#include "engine/core/filters/stream_decode.h"
#include "engine/core/objects/cos_put.h"

namespace tavex {
namespace {

bool IsBilevel(const RasterImage* image) {
  return image->components == 1 && image->bitsPerComponent == 1;
}

// Every refusal happens here, before ImageMakeXObject creates any stream. Flate accepts every
// layout. The switch returns for each named compression, so only a value outside the enum, such as
// 4, falls through to the last raise.
void CheckCompression(EngineContext* context, const RasterImage* image,
                      ImageCompression compression) {
  switch (compression) {
    case kImageFlate:
      return;
    case kImageDct:
      // A 1-bit gray image gets the specific bilevel error before the general format test.
      if (IsBilevel(image)) RaiseError(context, err::kBwImageJpegCompression);
      // libjpeg takes 8-bit samples of gray, RGB or CMYK only.
      if (image->bitsPerComponent != 8 || (image->components != 1 && image->components != 3 && image->components != 4)) {
        RaiseError(context, err::kInvalidImageFormat);
      }
      return;
    case kImageJbig2:
    case kImageCcittG4:
      // JBIG2 and CCITT G4 refuse anything but 1 component of 1 bit, for example 8-bit gray.
      if (!IsBilevel(image)) RaiseError(context, err::kColorImageBwCompression);
      return;
  }
  RaiseError(context, err::kInvalidImageFormat);
}

CosObject* NewName(EngineDocument* document, WellKnownName name) {
  return CosNewName(document, 0, WellKnownAtom(document->context, name));
}

CosObject* NewInteger(EngineDocument* document, uint32_t value) {
  return CosNewInteger(document, 0, static_cast<int32_t>(value));
}

// The rows uncompressed in one block of the stream's memory, deflated in one
// pass by the save with the pages' content; the encoder puts Filter
// /FlateDecode at once.
void WriteFlateData(const RasterImage* image, CosObject* xobject) {
  EngineStream* data = CosStreamGetData(xobject);
  // The product is taken in 64 bits so that height times rowBytes does not wrap before the cast.
  // Setting the size and seeking to 0 first makes the rows overwrite the stream from its start.
  const uint64_t size = uint64_t{image->height} * image->rowBytes;
  StreamSetSize(data, static_cast<uint32_t>(size));
  StreamSeek(data, 0);
  for (uint32_t row = 0; row < image->height; ++row) {
    // Each row's offset is computed in size_t, and the whole rowBytes is copied, so any padding at
    // a row's end goes into the data too.
    StreamWrite(data, image->pixels + size_t{row} * image->rowBytes, image->rowBytes);
  }
  CosStreamFlateEncodeLater(image->context, xobject);
}

void WriteDctData(EngineDocument* document, const RasterImage* image, CosObject* xobject) {
  // The quality is the document's JPEG setting as it stands at this append.
  JpegEncodeImage(image, CosStreamGetData(xobject), document->jpegQuality);
  CosDictPutOrFree(xobject, kNameFilter, NewName(document, kNameDCTDecode));
}

// Embedded JBIG2 data with Filter /JBIG2Decode and DecodeParms
// << /JBIG2Globals r >>, r an empty stream: every segment is in the data.
void WriteJbig2Data(EngineDocument* document, const RasterImage* image, CosObject* xobject) {
  Jbig2EncodeImage(image, CosStreamGetData(xobject));
  CosDictPutOrFree(xobject, kNameFilter, NewName(document, kNameJBIG2Decode));
  CosObject* globals = CosNewStream(document, 1, 1);
  // The globals stream holds no data, so its Length is written here as 0.
  CosDictPutOrFree(globals, kNameLength, CosNewInteger(document, 0, 0));
  CosObject* parms = CosNewDict(document, 0, 1);
  CosDictPutOrFree(xobject, kNameDecodeParms, parms);
  // The globals stream goes in through CosDictPut, as DocAppendImageWithMask does for its mask,
  // rather than the put-or-free form used for direct values.
  CosDictPut(parms, WellKnownAtom(document->context, kNameJBIG2Globals), globals);
}

// Filter and DecodeParms as one-element arrays: [/CCITTFaxDecode] and
// [<< /K -1 /Columns w /Rows h /BlackIs1 false >>].
void WriteCcittData(EngineDocument* document, const RasterImage* image, CosObject* xobject) {
  CcittG4EncodeImage(image, CosStreamGetData(xobject));
  // Each array and dictionary is put into its parent right after creation and filled afterwards.
  CosObject* filter = CosNewArray(document, 0, 1);
  CosDictPutOrFree(xobject, kNameFilter, filter);
  CosArrayAppendOrFree(filter, NewName(document, kNameCCITTFaxDecode));
  CosObject* parmsArray = CosNewArray(document, 0, 1);
  CosDictPutOrFree(xobject, kNameDecodeParms, parmsArray);
  CosObject* parms = CosNewDict(document, 0, 4);
  CosArrayAppendOrFree(parmsArray, parms);
  // K -1 selects pure two-dimensional Group 4 coding, matching CcittG4EncodeImage.
  CosDictPutOrFree(parms, kNameK, CosNewInteger(document, 0, -1));
  CosDictPutOrFree(parms, kNameColumns, NewInteger(document, image->width));
  CosDictPutOrFree(parms, kNameRows, NewInteger(document, image->height));
  // BlackIs1 false declares 0 bits black, the convention of the 1-bit images the importers and
  // bitmap captures produce.
  CosDictPutOrFree(parms, kNameBlackIs1, CosNewBoolean(document, 0, 0));
}

void PutImageEntries(EngineDocument* document, const RasterImage* image, CosObject* xobject) {
  CosDictPutOrFree(xobject, kNameBitsPerComponent, NewInteger(document, image->bitsPerComponent));
  CosDictPutOrFree(xobject, kNameType, NewName(document, kNameXObject));
  // Length is read from the data already written, so this must run after the writer. For Flate it
  // is still the uncompressed size, height times rowBytes.
  CosDictPutOrFree(xobject, kNameLength,
                   NewInteger(document, StreamGetSize(CosStreamGetData(xobject))));
  switch (image->components) {
    case 1:
      CosDictPutOrFree(xobject, kNameColorSpace, NewName(document, kNameDeviceGray));
      break;
    case 3:
      CosDictPutOrFree(xobject, kNameColorSpace, NewName(document, kNameDeviceRGB));
      break;
    case 4:
      CosDictPutOrFree(xobject, kNameColorSpace, NewName(document, kNameDeviceCMYK));
      break;
    // Any other component count gets no ColorSpace entry.
    default:
      break;
  }
  CosDictPutOrFree(xobject, kNameSubtype, NewName(document, kNameImage));
  CosDictPutOrFree(xobject, kNameWidth, NewInteger(document, image->width));
  CosDictPutOrFree(xobject, kNameHeight, NewInteger(document, image->height));
}

}  // namespace

// The steps run in a fixed order: validate, create the stream, let the writer fill the data and
// its filter entries, then add the common entries last. The switch needs no default because
// CheckCompression has already raised for any other value.
CosObject* ImageMakeXObject(EngineDocument* document, const RasterImage* image,
                            ImageCompression compression) {
  EngineContext* context = document->context;
  CheckCompression(context, image, compression);
  CosObject* xobject = CosNewStream(document, 1, 5);
  switch (compression) {
    case kImageFlate:
      WriteFlateData(image, xobject);
      break;
    case kImageDct:
      WriteDctData(document, image, xobject);
      break;
    case kImageJbig2:
      WriteJbig2Data(document, image, xobject);
      break;
    case kImageCcittG4:
      WriteCcittData(document, image, xobject);
      break;
  }
  PutImageEntries(document, image, xobject);
  return xobject;
}

}  // namespace tavex
