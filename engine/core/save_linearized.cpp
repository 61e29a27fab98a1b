// The linearized writer. Everything after the first-page trailer is
// rendered into memory first, so that the first-page cross-reference
// section, the linearization dictionary and the hint stream, which must
// come before those objects, can name their offsets. Values still open
// while measuring are written as ten-digit placeholders; the real, shorter
// values are padded with blanks to the measured length.
#include "engine/core/save_linearized.h"

#include <cstdio>

#include "engine/core/hints.h"
#include "engine/core/lin_numbering.h"
#include "engine/core/object_crypt.h"
#include "engine/core/page_list.h"
#include "engine/core/security_dict.h"
#include "engine/core/security_handler.h"
#include "engine/core/well_known_names.h"
#include "engine/core/writers.h"
#include "engine/core/xref.h"

namespace tavex {

namespace err {
inline constexpr ErrorCode kDocumentNotContainPages = 0x20005;
}  // namespace err

namespace {

constexpr int32_t kPlaceholder = 2147483647;
// The second header line: a comment of four bytes above 127, so that
// transfer programs treat the file as binary.
constexpr char kBinaryComment[] = "\x25\xd8\xc2\xc0\xcc\x0d\x0a";

struct SaveSecurity {
  SecurityHandler* handler;  // null when the file is written in the clear
  CosObject* encryptDict;
};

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

CosObject* NewLinearizationDict(EngineDocument* document, uint32_t pageCount) {
  EngineContext* context = document->context;
  auto key = [&](WellKnownName name) { return WellKnownAtom(context, name); };
  CosObject* dict = CosNewDict(document, 1, 7);
  CosDictPut(dict, key(kNameLinearized), CosNewInteger(document, 0, 1));
  CosObject* hint = CosNewArray(document, 0, 2);
  CosDictPut(dict, key(kNameH), hint);
  CosArrayAppend(hint, CosNewInteger(document, 0, kPlaceholder));
  CosArrayAppend(hint, CosNewInteger(document, 0, kPlaceholder));
  for (WellKnownName name : {kNameL, kNameO, kNameE, kNameT}) {
    CosDictPut(dict, key(name), CosNewInteger(document, 0, kPlaceholder));
  }
  CosDictPut(dict, key(kNameN), Integer(document, pageCount));
  return dict;
}

CosObject* NewTrailer(EngineDocument* document, const SaveSecurity& security) {
  EngineContext* context = document->context;
  auto key = [&](WellKnownName name) { return WellKnownAtom(context, name); };
  CosObject* trailer = CosNewDict(document, 0, 6);
  EngineTry(
      context,
      [&] {
        CosDictPut(trailer, key(kNameSize), Integer(document, document->xrefCount));
        CosDictPut(trailer, key(kNameRoot), CosNewReference(document, document->root->number, 0));
        if (document->info->indirect) {
          CosDictPut(trailer, key(kNameInfo), CosNewReference(document, document->info->number, 0));
        }
        CosDictPut(trailer, key(kNamePrev), CosNewInteger(document, 0, kPlaceholder));
        if (security.encryptDict) {
          CosDictPut(trailer, key(kNameEncrypt),
                     CosNewReference(document, security.encryptDict->number, 0));
        }
        CosObject* id = CosNewArray(document, 0, 2);
        CosDictPut(trailer, key(kNameID), id);
        CosObject* first = security.handler ? CosCopy(document, security.handler->fileId)
                                            : MakeFileId(document, kEngineBanner);
        CosArrayAppend(id, first);
        CosArrayAppend(id, CosCopy(document, first));
      },
      [&] { CosFree(trailer); });
  return trailer;
}

// Takes an encrypted direct copy of object when a handler is in use (the
// Encrypt dictionary itself stays in the clear); else the object itself.
struct WrittenForm {
  CosObject* object;
  CosObject* copy;
  ~WrittenForm() { CosFree(copy); }
};

void PrepareForm(EngineDocument* document, const SaveSecurity& security, CosObject* object,
                 WrittenForm* form) {
  form->object = object;
  if (!security.handler || object == security.encryptDict) return;
  form->copy = CosCopy(document, object);
  form->object = form->copy;
  SecurityCryptObject(document, form->copy, object->number, 0, kCryptEncrypt);
}

// Writes (when output is not null) or only measures one object with its
// framing.
uint32_t RenderObject(EngineDocument* document, const SaveSecurity& security, uint32_t number,
                      EngineStream* output) {
  WrittenForm form{nullptr, nullptr};
  PrepareForm(document, security, CosLoadIndirect(document, number), &form);
  const bool blank = form.object->kind < kCosName;
  if (output) {
    WriteNumber(output, number);
    StreamWrite(output, blank ? " 0 obj " : " 0 obj", blank ? 7 : 6);
    CosWrite(form.object, output);
    StreamWrite(output, "\nendobj\n", 8);
  }
  return Digits(number) + (blank ? 7 : 6) + CosWrittenLength(form.object) + 8;
}

void WriteIndirect(EngineStream* output, CosObject* object, uint32_t number) {
  WriteNumber(output, number);
  StreamWrite(output, " 0 obj", 6);
  CosWrite(object, output);
  StreamWrite(output, "\nendobj\n", 8);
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

  // Renders into a new Memory stream; each entry's offset becomes its
  // position there plus base.
  EngineStream* Render(uint32_t base) const {
    uint32_t total = 0;
    ForEach([&](uint32_t n) { total += RenderObject(document, security, n, nullptr); });
    EngineStream* rendered = StreamNewMemory(document->context, total);
    EngineTry(
        document->context,
        [&] {
          ForEach([&](uint32_t n) {
            document->xrefTable[n].offset = base + StreamTell(rendered);
            RenderObject(document, security, n, rendered);
          });
        },
        [&] { StreamClose(rendered); });
    return rendered;
  }
};

void Prepare(EngineDocument* document) {
  XrefCollectGarbage(document, nullptr);
  DocTrimXref(document);
  LinRepairThreads(document);
  // Rebuilt, not reused: a list built before edits of the page tree could
  // push stale inherited copies over the pages' own attributes.
  DocBuildPageList(document);
  if (document->pageList->count == 0) {
    RaiseError(document->context, err::kDocumentNotContainPages);
  }
  DocPushInheritedAttributes(document);
  for (uint32_t i = 0; i < document->xrefCount; ++i) {
    document->xrefTable[i].newNumber = 0;
    document->xrefTable[i].mark = 0;
  }
}

struct LinSave {
  EngineDocument* document;
  EngineContext* context;
  EngineStream* output;
  SaveSecurity security{nullptr, nullptr};
  LinLayout layout{};
  CosObject* linearizationDict = nullptr;
  CosObject* hintStream = nullptr;
  CosObject* trailer = nullptr;
  EngineStream* rendered = nullptr;

  void Run() {
    if (document->keepSecurity && document->encrypted) {
      security.handler = &document->security;
      security.encryptDict = SecurityWriteEncryptDict(document, security.handler);
    }
    linearizationDict = NewLinearizationDict(document, document->pageList->count);
    layout.pageCount = document->pageList->count;
    layout.pages = static_cast<LinPageRecord*>(
        EngineAlloc(context, size_t{layout.pageCount} * sizeof(LinPageRecord)));
    for (uint32_t i = 0; i < layout.pageCount; ++i) layout.pages[i] = LinPageRecord{0, 0, 0, nullptr};
    hintStream = LinNumberObjects(document, linearizationDict, security.encryptDict, &layout);
    trailer = NewTrailer(document, security);

    const uint32_t main = layout.mainCount;
    const uint32_t firstCount = layout.lastNumber - main;  // the first-page section, F objects
    const uint32_t xrefAt = CosWrittenLength(linearizationDict) + Digits(main + 1) + 31;
    const uint32_t hintAt = CosWrittenLength(trailer) + Digits(main + 1) + Digits(firstCount) +
                            20 * firstCount + xrefAt + 41;

    const Rendering rendering{document, security, layout};
    rendered = rendering.Render(hintAt);
    const uint32_t renderedLength = StreamGetSize(rendered);
    layout.renderedEnd = hintAt + renderedLength;

    LinFillHintStream(document, &layout, hintStream);
    WrittenForm hint{nullptr, nullptr};
    PrepareForm(document, security, hintStream, &hint);
    const uint32_t hintLength = Digits(layout.hintNumber) + CosWrittenLength(hint.object) + 14;

    const uint32_t mainXrefAt = layout.renderedEnd + hintLength;
    FillLinearizationDict(hintAt, hintLength, mainXrefAt, xrefAt);
    CosDictPut(trailer, WellKnownAtom(context, kNamePrev), Integer(document, mainXrefAt));

    WriteFirstPart(xrefAt, hintAt, hintLength);
    WriteIndirect(output, hint.object, layout.hintNumber);
    StreamWrite(output, StreamGetBuffer(rendered), renderedLength);
    WriteMainXref(hintLength, xrefAt);
    RecordFileOffsets(hintAt, hintLength);
  }

  void FillLinearizationDict(uint32_t hintAt, uint32_t hintLength, uint32_t mainXrefAt,
                             uint32_t xrefAt) {
    auto put = [&](WellKnownName name, uint32_t value) {
      CosDictPut(linearizationDict, WellKnownAtom(context, name), Integer(document, value));
    };
    const uint32_t main = layout.mainCount;
    CosObject* hint = CosDictGet(linearizationDict, WellKnownAtom(context, kNameH));
    CosSetInteger(CosArrayGet(hint, 0), hintAt);
    CosSetInteger(CosArrayGet(hint, 1), hintLength);
    put(kNameL, mainXrefAt + 2 * Digits(main + 1) + 20 * main + Digits(xrefAt) + 69);
    put(kNameO, layout.firstPageObject);
    put(kNameE, LinObjectEnd(document, &layout, layout.lastNumber) + hintLength);
    put(kNameT, mainXrefAt + Digits(main + 1) + 10);
  }

  void WriteFirstPart(uint32_t xrefAt, uint32_t hintAt, uint32_t hintLength) {
    const uint32_t main = layout.mainCount;
    StreamWriteString(output, "%PDF-1.");
    StreamWriteInteger(output, document->minorVersion);
    StreamWrite(output, "\r\n", 2);
    StreamWrite(output, kBinaryComment, 7);
    document->xrefTable[main + 1].offset = StreamTell(output);
    WriteIndirect(output, linearizationDict, main + 1);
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

  // The document in memory keeps no Encrypt dictionary.
  void Release() {
    if (security.encryptDict) XrefDeleteEntry(document, security.encryptDict->number);
    security.encryptDict = nullptr;
    LinFreePageRecords(context, &layout);
    CosFree(trailer);
    trailer = nullptr;
    if (rendered) StreamClose(rendered);
    rendered = nullptr;
  }
};

}  // namespace

void DocWriteLinearized(EngineDocument* document, EngineStream* output) {
  EngineContext* context = document->context;
  Prepare(document);
  LinSave save{document, context, output};
  EngineFinally(context, [&] { save.Run(); }, [&] { save.Release(); });
}

void DocWriteLinearizedObjStm(EngineDocument* document, EngineStream* output) {
  DocWriteLinearized(document, output);
}

}  // namespace tavex
