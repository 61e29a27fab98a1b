// The linearized writer. Everything after the first-page trailer is
// rendered into memory first, so that the first-page cross-reference
// section, the linearization dictionary and the hint stream, which must
// come before those objects, can name their offsets. Values still open
// while measuring are written as ten-digit placeholders; the real, shorter
// values are padded with blanks to the measured length.
#include "engine/core/save/save.h"

#include <cstdio>

#include "engine/core/objects/cos_put.h"
#include "engine/core/base/owned.h"
#include "engine/core/save/hints_detail.h"
#include "engine/core/save/lin_numbering_detail.h"
#include "engine/core/document/page_list.h"
#include "engine/core/save/save_common.h"
#include "engine/core/base/well_known_names.h"
#include "engine/core/base/writers.h"
#include "engine/core/objects/xref.h"

namespace tavex {
namespace {

constexpr int32_t kPlaceholder = 2147483647;

uint32_t Digits(uint32_t value) { return IntegerTextLength(static_cast<int32_t>(value)); }

void WriteNumber(EngineStream* stream, uint32_t value) {
  StreamWriteInteger(stream, static_cast<int32_t>(value));
}

void PadTo(EngineStream* stream, uint32_t position) {
  while (StreamTell(stream) < position) StreamPutc(stream, ' ');
}

void WriteXrefLine(EngineStream* stream, uint32_t offset) {
  char line[24];
  std::snprintf(line, sizeof line, "%010u 00000 n\r\n", offset);
  StreamWrite(stream, line, 20);
}

CosObject* Integer(EngineDocument* document, uint32_t value) {
  return CosNewInteger(document, 0, static_cast<int32_t>(value));
}

// A stream that keeps only the number of bytes written to it: the measuring
// pass writes each object exactly as the writing pass will.
uint32_t CountWrite(EngineContext*, void* user, const void*, uint32_t count) {
  *static_cast<uint32_t*>(user) += count;
  return count;
}

uint32_t CountTell(EngineContext*, void* user) { return *static_cast<uint32_t*>(user); }

// The number of bytes that write puts into a stream.
template <class Write>
uint32_t MeasuredLength(EngineContext* context, Write&& write) {
  uint32_t count = 0;
  Owned<EngineStream> counter{StreamNewCallback(context, nullptr, CountWrite, CountTell, nullptr,
                                                CountTell, nullptr, nullptr, &count)};
  write(counter.get());
  return count;
}

CosObject* NewLinearizationDict(EngineDocument* document, uint32_t pageCount) {
  CosObject* dict = CosNewDict(document, 1, 7);
  CosDictPutOrFree(dict, kNameLinearized, CosNewInteger(document, 0, 1));
  CosObject* hint = CosNewArray(document, 0, 2);
  CosDictPutOrFree(dict, kNameH, hint);
  CosArrayAppendOrFree(hint, CosNewInteger(document, 0, kPlaceholder));
  CosArrayAppendOrFree(hint, CosNewInteger(document, 0, kPlaceholder));
  for (WellKnownName name : {kNameL, kNameO, kNameE, kNameT}) {
    CosDictPutOrFree(dict, name, CosNewInteger(document, 0, kPlaceholder));
  }
  CosDictPutOrFree(dict, kNameN, Integer(document, pageCount));
  return dict;
}

// Size, Root, Info, the offset of the main cross-reference section (a
// placeholder until it is known), Encrypt and ID.
CosObject* NewTrailer(EngineDocument* document, const SaveSecurity& security) {
  CosObject* trailer = CosNewDict(document, 0, 6);
  EngineTry(
      document->context,
      [&] {
        CosDictPutOrFree(trailer, kNameSize, Integer(document, document->xrefCount));
        SavePutRootAndInfo(document, trailer);
        CosDictPutOrFree(trailer, kNamePrev, CosNewInteger(document, 0, kPlaceholder));
        SavePutEncrypt(document, trailer, security);
        SavePutFileId(document, trailer, security);
      },
      [&] { CosFree(trailer); });
  return trailer;
}

struct Rendering {
  EngineDocument* document;
  const SaveSecurity& security;
  const LinLayout& layout;

  // The first-page section without the linearization dictionary and the
  // hint stream, then the main section.
  template <class OnObject>
  void ForEach(OnObject&& onObject) const {
    for (uint32_t n = layout.mainCount + 2; n <= layout.lastNumber; ++n) {
      if (n != layout.hintNumber) onObject(n);
    }
    for (uint32_t n = 1; n <= layout.mainCount; ++n) onObject(n);
  }

  void Write(EngineStream* output, uint32_t number) const {
    SaveWriteObject(document, output, security, SaveLoadObject(document, number), number, 0);
  }

  // Renders into a new Memory stream sized by a measuring pass; each
  // entry's offset becomes its position there plus base.
  EngineStream* Render(uint32_t base) const {
    const uint32_t total = MeasuredLength(document->context, [&](EngineStream* counter) {
      ForEach([&](uint32_t n) { Write(counter, n); });
    });
    Owned<EngineStream> rendered{StreamNewMemory(document->context, total)};
    ForEach([&](uint32_t n) {
      document->xrefTable[n].offset = base + StreamTell(rendered.get());
      Write(rendered.get(), n);
    });
    return rendered.Release();
  }
};

void Prepare(EngineDocument* document) {
  SaveRequireCatalog(document);
  SaveGatherObjects(document, true);
  LinRepairThreads(document);
  // Rebuilt, not reused: a list built before edits of the page tree could
  // push stale inherited copies over the pages' own attributes.
  DocBuildPageList(document);
  if (document->pageList->count == 0) {
    RaiseError(document->context, err::kDocumentNotContainPages);
  }
  DocPushInheritedAttributes(document);
  LinDropInheritedAttributes(document);
}

struct LinSave {
  EngineDocument* document;
  EngineContext* context;
  EngineStream* output;
  SaveSecurity& security;
  SaveTable table{context};
  LinLayout layout{};
  CosObject* linearizationDict = nullptr;
  CosObject* hintStream = nullptr;
  CosObject* trailer = nullptr;
  EngineStream* rendered = nullptr;
  EngineStream* hint = nullptr;  // the hint stream object as written

  void Run() {
    SaveMakeEncryptDict(document, security);
    CosObject* encryptDict =
        security.encryptNumber != 0 ? document->xrefTable[security.encryptNumber].object : nullptr;
    linearizationDict = NewLinearizationDict(document, document->pageList->count);
    layout.table = &table;
    layout.pageCount = document->pageList->count;
    layout.pages = static_cast<LinPageRecord*>(
        EngineAlloc(context, size_t{layout.pageCount} * sizeof(LinPageRecord)));
    for (uint32_t i = 0; i < layout.pageCount; ++i) layout.pages[i] = LinPageRecord{0, 0, 0, nullptr};
    hintStream = LinNumberObjects(document, linearizationDict, encryptDict, &layout);
    if (encryptDict) {
      security.encryptNumber = encryptDict->number;
      security.encryptGeneration = 0;
    }
    trailer = NewTrailer(document, security);

    const uint32_t main = layout.mainCount;
    const uint32_t firstCount = layout.lastNumber - main;  // the first-page section, F objects
    const uint32_t xrefAt = MeasuredLength(
        context, [&](EngineStream* counter) { WriteLinearizationDict(counter); });
    const uint32_t hintAt = CosWrittenLength(trailer) + Digits(main + 1) + Digits(firstCount) +
                            20 * firstCount + xrefAt + 41;

    const Rendering rendering{document, security, layout};
    rendered = rendering.Render(hintAt);
    const uint32_t renderedLength = StreamGetSize(rendered);
    layout.renderedEnd = hintAt + renderedLength;

    LinFillHintStream(document, &layout, hintStream);
    hint = StreamNewMemory(context, 0);
    rendering.Write(hint, layout.hintNumber);
    const uint32_t hintLength = StreamGetSize(hint);

    const uint32_t mainXrefAt = layout.renderedEnd + hintLength;
    FillLinearizationDict(hintAt, hintLength, mainXrefAt, xrefAt);
    CosDictPutOrFree(trailer, kNamePrev, Integer(document, mainXrefAt));

    WriteFirstPart(xrefAt, hintAt, hintLength);
    StreamWrite(output, StreamGetBuffer(hint), hintLength);
    StreamWrite(output, StreamGetBuffer(rendered), renderedLength);
    WriteMainXref(hintLength, xrefAt);
    RecordFileOffsets(hintAt, hintLength);
  }

  // The header lines and the linearization dictionary, which holds only
  // integers and is never encrypted.
  void WriteLinearizationDict(EngineStream* stream) {
    SaveWriteHeader(document, stream);
    const uint32_t number = layout.mainCount + 1;
    document->xrefTable[number].offset = StreamTell(stream);
    SaveWritePlainObject(stream, linearizationDict, number, 0);
  }

  void FillLinearizationDict(uint32_t hintAt, uint32_t hintLength, uint32_t mainXrefAt,
                             uint32_t xrefAt) {
    auto put = [&](WellKnownName name, uint32_t value) {
      CosDictPutOrFree(linearizationDict, name, Integer(document, value));
    };
    const uint32_t main = layout.mainCount;
    CosObject* hintEntry = CosDictGet(linearizationDict, WellKnownAtom(context, kNameH));
    CosSetInteger(CosArrayGet(hintEntry, 0), hintAt);
    CosSetInteger(CosArrayGet(hintEntry, 1), hintLength);
    put(kNameL, mainXrefAt + 2 * Digits(main + 1) + 20 * main + Digits(xrefAt) + 69);
    put(kNameO, layout.firstPageObject);
    put(kNameE, LinObjectEnd(document, &layout, layout.lastNumber) + hintLength);
    put(kNameT, mainXrefAt + Digits(main + 1) + 10);
  }

  void WriteFirstPart(uint32_t xrefAt, uint32_t hintAt, uint32_t hintLength) {
    const uint32_t main = layout.mainCount;
    WriteLinearizationDict(output);
    PadTo(output, xrefAt - 1);
    StreamPutc(output, '\n');

    StreamWrite(output, "xref\r\n", 6);
    WriteNumber(output, main + 1);
    StreamPutc(output, ' ');
    WriteNumber(output, layout.lastNumber - main);
    StreamWrite(output, "\r\n", 2);
    for (uint32_t n = main + 1; n <= layout.lastNumber; ++n) {
      const int64_t offset = document->xrefTable[n].offset;
      WriteXrefLine(output, n == main + 1         ? static_cast<uint32_t>(offset)
                            : n == layout.hintNumber ? hintAt
                                                     : static_cast<uint32_t>(offset) + hintLength);
    }
    StreamWrite(output, "trailer\r\n", 9);
    CosWrite(trailer, output);
    StreamWriteString(output, "\r\nstartxref\r\n0\r\n%%EOF");
    PadTo(output, hintAt - 2);
    StreamWrite(output, "\r\n", 2);
  }

  void WriteMainXref(uint32_t hintLength, uint32_t xrefAt) {
    const uint32_t main = layout.mainCount;
    StreamWrite(output, "xref\r\n0 ", 8);
    WriteNumber(output, main + 1);
    StreamWriteString(output, "\r\n0000000000 65535 f\r\n");
    for (uint32_t n = 1; n <= main; ++n) {
      WriteXrefLine(output, static_cast<uint32_t>(document->xrefTable[n].offset) + hintLength);
    }
    StreamWriteString(output, "trailer\r\n<</Size ");
    WriteNumber(output, main + 1);
    StreamWriteString(output, ">>\r\nstartxref\r\n");
    WriteNumber(output, xrefAt);
    StreamWriteString(output, "\r\n%%EOF");
  }

  // The table keeps the offsets the objects have in the file just written.
  void RecordFileOffsets(uint32_t hintAt, uint32_t hintLength) {
    const Rendering rendering{document, security, layout};
    rendering.ForEach([&](uint32_t n) { document->xrefTable[n].offset += hintLength; });
    document->xrefTable[layout.hintNumber].offset = hintAt;
  }

  // The document in memory keeps no Encrypt dictionary and no security
  // built for this save.
  void Release() {
    SaveReleaseSecurity(document, security);
    LinFreePageRecords(context, &layout);
    CosFree(trailer);
    trailer = nullptr;
    StreamClose(rendered);
    rendered = nullptr;
    StreamClose(hint);
    hint = nullptr;
  }
};

}  // namespace

void DocWriteLinearized(EngineDocument* document, EngineStream* output) {
  EngineContext* context = document->context;
  Prepare(document);
  SaveSecurity security;
  SaveChooseSecurity(document, security);
  LinSave save{document, context, output, security};
  EngineFinally(context, [&] { save.Run(); }, [&] { save.Release(); });
}

void DocWriteLinearizedObjStm(EngineDocument* document, EngineStream* output) {
  DocWriteLinearized(document, output);
}

}  // namespace tavex
