#include "engine/core/filters/stream_decode.h"

#include "engine/core/document/document.h"
#include "engine/core/base/owned.h"
#include "engine/core/filters/deferred_deflate.h"
#include "engine/core/filters/filters_detail.h"
#include "engine/core/objects/cos_put.h"

namespace tavex {
namespace {

int32_t IntegerParam(CosObject* params, WellKnownName key, int32_t fallback) {
  if (params->kind != kCosDict) return fallback;
  CosObject* value = CosDictGet(params, WellKnownAtom(CosContext(params), key));
  return value->kind == kCosInteger ? value->integer : fallback;
}

FilterParams ReadParams(CosObject* params) {
  FilterParams result;
  result.predictor = IntegerParam(params, kNamePredictor, result.predictor);
  result.colors = IntegerParam(params, kNameColors, result.colors);
  result.columns = IntegerParam(params, kNameColumns, result.columns);
  result.bitsPerComponent = IntegerParam(params, kNameBitsPerComponent, result.bitsPerComponent);
  result.earlyChange = IntegerParam(params, kNameEarlyChange, result.earlyChange);
  return result;
}

// Filter, or F when Filter is absent; DecodeParms, or DP likewise.
CosObject* EntryOrAbbreviation(CosObject* stream, WellKnownName key, WellKnownName shortKey) {
  EngineContext* context = CosContext(stream);
  CosObject* value = CosDictGet(stream, WellKnownAtom(context, key));
  if (value == CosGetNull(stream->document)) value = CosDictGet(stream, WellKnownAtom(context, shortKey));
  return value;
}

// A new direct array: first, then a copy of each item of rest (of rest
// itself when it is no array). The stream's own arrays may be shared with
// other streams, so they are never changed in place.
CosObject* PrependedCopy(EngineDocument* document, CosObject* first, CosObject* rest) {
  const uint32_t count = rest->kind == kCosArray ? rest->array.count : 1;
  Owned<CosObject> chain{CosNewArray(document, 0, count + 1)};
  CosArrayAppendOrFree(chain.get(), first);
  for (uint32_t i = 0; i < count; ++i) {
    CosObject* item = rest->kind == kCosArray ? CosArrayGetRaw(rest, i) : rest;
    CosArrayAppendOrFree(chain.get(), CosCopy(document, item));
  }
  return chain.Release();
}

// One step of a stream's chain. No bytes to decode are no data under any
// filter the engine decodes, as other readers take an empty stream; the
// Flate decoder itself refuses them (an empty buffer is no zlib stream).
void DecodeStep(CosObject* name, CosObject* params, EngineStream* source,
                EngineStream* destination) {
  if (StreamGetSize(source) == 0 && name->kind == kCosName &&
      FilterIsDecoded(CosContext(name), name->name)) {
    return;
  }
  FilterApply(name, params, source, destination);
}

}  // namespace

void FilterApply(CosObject* name, CosObject* params, EngineStream* source,
                 EngineStream* destination) {
  EngineContext* context = CosContext(name);
  if (name->kind != kCosName) RaiseError(context, err::kIllegalCosObject);
  FilterDecode(context, name->name, ReadParams(params), source, destination);
}

EngineStream* CosStreamDecode(EngineContext* context, CosObject* stream) {
  if (stream->kind != kCosStream) RaiseError(context, err::kInvalidObject);
  if (!stream->stream.filtered) RaiseError(context, err::kUnfilteredStream);
  CosStreamSettle(stream);
  CosObject* filters = EntryOrAbbreviation(stream, kNameFilter, kNameF);
  CosObject* params = EntryOrAbbreviation(stream, kNameDecodeParms, kNameDP);
  if (filters->kind != kCosName && filters->kind != kCosArray) {
    RaiseError(context, err::kIllegalCosObject);
  }
  EngineDocument* document = stream->document;
  EngineStream* data = stream->stream.data;
  StreamSeek(data, 0);
  if (filters->kind == kCosName) {
    Owned<EngineStream> decoded{StreamNewMemory(context, 0)};
    DecodeStep(filters, params->kind == kCosArray ? CosArrayGet(params, 0) : params, data,
               decoded.get());
    StreamSeek(decoded.get(), 0);
    return decoded.Release();
  }
  // A single parameter dictionary does not serve a filter array.
  Owned<EngineStream> current{nullptr};
  for (uint32_t i = 0; i < filters->array.count; ++i) {
    CosObject* stepParams = params->kind == kCosArray ? CosArrayGet(params, i) : CosGetNull(document);
    Owned<EngineStream> next{StreamNewMemory(context, 0)};
    DecodeStep(CosArrayGet(filters, i), stepParams, current.get() ? current.get() : data,
               next.get());
    current.Reset(next.Release());
    StreamSeek(current.get(), 0);
  }
  if (!current.get()) {
    current.Reset(StreamNewMemory(context, 0));
    StreamCopy(data, current.get());
  }
  StreamSeek(current.get(), 0);
  return current.Release();
}

bool CosStreamIsFlateAlone(CosObject* stream) {
  EngineContext* context = CosContext(stream);
  CosObject* dict = CosStreamGetDict(stream);
  const auto entry = [&](WellKnownName key) { return CosDictGet(dict, WellKnownAtom(context, key)); };
  const CosObject* filter = entry(kNameFilter);
  if (filter->kind != kCosName || filter->name != WellKnownAtom(context, kNameFlateDecode)) {
    return false;
  }
  for (WellKnownName key : {kNameF, kNameDecodeParms, kNameDP}) {
    if (entry(key)->kind != kCosNull) return false;
  }
  return true;
}

void PutFlateFilter(EngineContext* context, CosObject* object) {
  EngineDocument* document = object->document;
  const Atom flate = WellKnownAtom(context, kNameFlateDecode);

  Atom filterKey = WellKnownAtom(context, kNameFilter);
  CosObject* filter = CosDictGet(object, filterKey);
  if (filter == CosGetNull(document)) {
    const Atom shortKey = WellKnownAtom(context, kNameF);
    if (CosDictGet(object, shortKey) != CosGetNull(document)) {
      filterKey = shortKey;
      filter = CosDictGet(object, shortKey);
    }
  }
  Atom paramsKey = WellKnownAtom(context, kNameDecodeParms);
  CosObject* params = CosDictGet(object, paramsKey);
  if (params == CosGetNull(document)) {
    paramsKey = WellKnownAtom(context, kNameDP);
    params = CosDictGet(object, paramsKey);
  }
  if (filter->kind == kCosArray || filter->kind == kCosName) {
    // FlateDecode goes first, its parameters null; each step keeps the
    // parameters the decoder gives it: a single filter the dictionary or
    // the first item of an array, a filter array the items in order (a
    // single dictionary serves no step of an array and stays so).
    const bool pairParams = params->kind == kCosArray ||
                            (params->kind == kCosDict && filter->kind == kCosName);
    CosObject* sourceParams =
        params->kind == kCosArray && filter->kind == kCosName ? CosArrayGetRaw(params, 0) : params;
    Owned<CosObject> chain{PrependedCopy(document, CosNewName(document, 0, flate), filter)};
    Owned<CosObject> paramChain{
        pairParams ? PrependedCopy(document, CosGetNull(document), sourceParams) : nullptr};
    CosDictPutOrFree(object, filterKey, chain.Release());
    if (paramChain.get()) CosDictPutOrFree(object, paramsKey, paramChain.Release());
  } else {
    CosDictPutOrFree(object, filterKey, CosNewName(document, 0, flate));
  }
}

void InstallFlateData(CosObject* object, EngineStream* encoded) {
  EngineContext* context = CosContext(object);
  Owned<EngineStream> owned{encoded};
  // The Length always tells the size of the data a writer writes.
  const uint32_t size = StreamGetSize(encoded);
  CosDictPutOrFree(object, WellKnownAtom(context, kNameLength),
                   CosNewInteger(object->document, 0, static_cast<int32_t>(size)));
  object->stream.filtered = 1;
  StreamClose(object->stream.data);
  object->stream.data = owned.Release();
  StreamSeek(object->stream.data, 0);
}

void CosStreamFlateEncode(EngineContext* context, CosObject* object) {
  if (object->kind != kCosStream) return;
  CosStreamSettle(object);
  Owned<EngineStream> encoded{FlateEncode(object->stream.data)};
  PutFlateFilter(context, object);
  InstallFlateData(object, encoded.Release());
}

}  // namespace tavex
