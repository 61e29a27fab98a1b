// The object-stream writer: small objects go into compressed object
// streams, the table into a compressed cross-reference stream.
#include "engine/core/save/save.h"

#include "engine/core/objects/cos_put.h"
#include "engine/core/save/save_common.h"
#include "engine/core/save/save_table_detail.h"
#include "engine/core/filters/deferred_deflate.h"
#include "engine/core/filters/stream_decode.h"
#include "engine/core/base/well_known_names.h"
#include "engine/core/base/writers.h"
#include "engine/core/objects/xref.h"

namespace tavex {
namespace {

constexpr uint32_t kObjectsPerStream = 200;
// The most bytes of top-level objects held back behind an object stream
// whose compression runs.
constexpr uint32_t kHeldLimit = 256u << 10;

// The tag each object number carries in the save's marks.
enum SaveTag : uint32_t {
  kTagNone = 0,
  kTagInObjectStream = 1,
  kTagMadeBySave = 2,
  kTagTopLevel = 3,
};

struct ObjectStreamBuilder {
  CosObject* stream;   // null while none is open; its data collects the pairs
  EngineStream* body;  // the objects' text
  uint32_t count;
};

class CompressedWriter {
 public:
  CompressedWriter(EngineDocument* document, EngineStream* output)
      : document_(document), context_(document->context), output_(output) {}

  void Write() {
    SaveChooseSecurity(document_, security_);
    EngineFinally(
        context_,
        [&] {
          SaveWriteHeader(document_, output_);
          TagTopLevelObjects();
          held_ = StreamNewMemory(context_, 0);
          WriteObjects();
          if (current_.stream) FlushObjectStream(document_->xrefCount);
          WritePending(document_->xrefCount);
          WriteEncryptDict();
          WriteCrossReferenceStream();
        },
        [&] { CleanUp(); });
  }

 private:
  XrefEntry& Entry(uint32_t number) { return document_->xrefTable[number]; }

  // Streams keep their own place; so do objects that a stream's Length
  // names, which a reader must find before it can read the stream, and,
  // when encrypting, the catalog.
  void TagTopLevelObjects() {
    const Atom length = WellKnownAtom(context_, kNameLength);
    for (uint32_t i = 1; i < document_->xrefCount; ++i) {
      if (Entry(i).state == kXrefFree) continue;
      CosObject* object = SaveLoadObject(document_, i);
      if (object->kind != kCosStream) continue;
      CosObject* value = CosDictGetRaw(object, length);
      if (value->kind == kCosReference && value->reference.number < document_->xrefCount) {
        table_.Mark(value->reference.number) = kTagTopLevel;
      }
    }
    if (security_.handler && document_->root->indirect) {
      table_.Mark(document_->root->number) = kTagTopLevel;
    }
  }

  // The table grows while the loop runs (each new object stream takes an
  // entry), so its count is read at every step.
  void WriteObjects() {
    for (uint32_t i = 1; i < document_->xrefCount; ++i) {
      if (Entry(i).state == kXrefFree) continue;
      CosObject* object = SaveLoadObject(document_, i);
      XrefEntry& entry = Entry(i);
      if (entry.state == kXrefFree) continue;
      uint32_t& mark = table_.Mark(i);
      if (object->kind == kCosStream || entry.generation > 0 || mark == kTagTopLevel) {
        if (mark == kTagMadeBySave) continue;
        // Long before this much is held back the object stream is
        // compressed; waiting for it keeps large streams out of memory.
        if (pending_ && StreamGetSize(held_) > kHeldLimit) WritePending(i);
        EngineStream* out = pending_ ? held_ : output_;
        entry.offset = StreamTell(out);
        SaveWriteObject(document_, out, security_, object, i, entry.generation);
        mark = kTagNone;
      } else {
        PlaceInObjectStream(object, i);
      }
    }
  }

  void PlaceInObjectStream(CosObject* object, uint32_t number) {
    if (current_.stream && current_.count == kObjectsPerStream) FlushObjectStream(number);
    if (!current_.stream) OpenObjectStream();
    char text[16];
    EngineStream* pairs = current_.stream->stream.data;
    const uint32_t offset = StreamTell(current_.body);
    CosWrite(object, current_.body);
    StreamPutc(current_.body, ' ');
    StreamWriteString(pairs, IntegerToText(static_cast<int32_t>(number), text));
    StreamPutc(pairs, ' ');
    StreamWriteString(pairs, IntegerToText(static_cast<int32_t>(offset), text));
    StreamPutc(pairs, ' ');
    table_.Mark(number) = kTagInObjectStream;
    table_.StreamIndex(number) = current_.count++;
    table_.StreamNumber(number) = lastStreamNumber_;
  }

  void OpenObjectStream() {
    EngineStream* body = StreamNewMemory(context_, 0);
    CosObject* stream = EngineTry(
        context_, [&] { return CosNewStream(document_, 1, 5); }, [&] { StreamClose(body); });
    table_.Mark(stream->number) = kTagMadeBySave;
    current_ = ObjectStreamBuilder{stream, body, 0};
    lastStreamNumber_ = stream->number;
  }

  // The pair list comes first and First counts its bytes, so each pair's
  // offset counts from the start of the body. The stream is compressed on
  // the document's workers while the loop goes on, and written when the
  // next one is full or the loop ends; number is the object the loop has
  // reached.
  void FlushObjectStream(uint32_t number) {
    CosObject* stream = current_.stream;
    EngineStream* pairs = stream->stream.data;
    const uint32_t first = StreamTell(pairs);
    const uint32_t count = current_.count;
    StreamCopy(current_.body, pairs);
    StreamClose(current_.body);
    current_ = ObjectStreamBuilder{};
    CosDictPutOrFree(stream, kNameType,
                     CosNewName(document_, 0, WellKnownAtom(context_, kNameObjStm)));
    CosDictPutOrFree(stream, kNameN, CosNewInteger(document_, 0, static_cast<int32_t>(count)));
    CosDictPutOrFree(stream, kNameFirst, CosNewInteger(document_, 0, static_cast<int32_t>(first)));
    CosStreamFlateEncodeLater(context_, stream);
    WritePending(number);
    pending_ = stream;
    heldFrom_ = number;
  }

  // Writes the object stream whose compression was running, then the
  // top-level objects held back meanwhile (objects heldFrom_ .. heldTo - 1
  // written at top level), whose offsets counted from the start of held_.
  void WritePending(uint32_t heldTo) {
    if (!pending_) return;
    CosObject* stream = pending_;
    pending_ = nullptr;
    Entry(stream->number).offset = StreamTell(output_);
    SaveWriteObject(document_, output_, security_, stream, stream->number, 0);
    const uint32_t base = StreamTell(output_);
    for (uint32_t i = heldFrom_; i < heldTo && i < document_->xrefCount; ++i) {
      XrefEntry& entry = Entry(i);
      if (entry.state != kXrefFree && table_.Mark(i) == kTagNone) entry.offset += base;
    }
    StreamCopy(held_, output_);
    MemoryStreamReset(held_, 0);
  }

  void WriteEncryptDict() {
    SaveMakeEncryptDict(document_, security_);
    if (security_.encryptNumber == 0) return;
    table_.Mark(security_.encryptNumber) = kTagMadeBySave;
    XrefEntry& entry = Entry(security_.encryptNumber);
    entry.offset = StreamTell(output_);
    SaveWritePlainObject(output_, entry.object, security_.encryptNumber, 0);
  }

  void WriteCrossReferenceStream() {
    const uint32_t start = StreamTell(output_);
    CosObject* xref = CosNewStream(document_, 1, 7);
    table_.Mark(xref->number) = kTagMadeBySave;
    Entry(xref->number).offset = start;
    CosDictPutOrFree(xref, kNameSize,
                     CosNewInteger(document_, 0, static_cast<int32_t>(document_->xrefCount)));
    SavePutRootAndInfo(document_, xref);
    CosDictPutOrFree(xref, kNameType, CosNewName(document_, 0, WellKnownAtom(context_, kNameXRef)));
    SavePutEncrypt(document_, xref, security_);
    SavePutFileId(document_, xref, security_);

    uint32_t w2 = ValueByteWidth(static_cast<int32_t>(lastStreamNumber_));
    uint32_t w3 = 1;
    auto cover = [](uint32_t& width, uint32_t value) {
      const uint32_t needed = ValueByteWidth(static_cast<int32_t>(value));
      if (needed > width) width = needed;
    };
    uint32_t previousFree = 0;
    for (uint32_t i = 0; i < document_->xrefCount; ++i) {
      XrefEntry& entry = Entry(i);
      if (entry.state == kXrefFree) {
        if (i > 0) table_.StreamIndex(previousFree) = i;
        previousFree = i;
        cover(w2, i);
        cover(w3, entry.generation);
      } else if (table_.Mark(i) == kTagInObjectStream) {
        cover(w3, table_.StreamIndex(i));
      } else {
        cover(w2, static_cast<uint32_t>(entry.offset));
        cover(w3, entry.generation);
      }
    }
    table_.StreamIndex(previousFree) = 0;

    CosObject* widths = CosNewArray(document_, 0, 3);
    EngineTry(
        context_,
        [&] {
          CosArrayAppendOrFree(widths, CosNewInteger(document_, 0, 1));
          CosArrayAppendOrFree(widths, CosNewInteger(document_, 0, static_cast<int32_t>(w2)));
          CosArrayAppendOrFree(widths, CosNewInteger(document_, 0, static_cast<int32_t>(w3)));
          CosDictPut(xref, WellKnownAtom(context_, kNameW), widths);
        },
        [&] { CosFree(widths); });

    EngineStream* rows = xref->stream.data;
    for (uint32_t i = 0; i < document_->xrefCount; ++i) {
      const XrefEntry& entry = Entry(i);
      if (entry.state == kXrefFree) {
        StreamPutc(rows, 0);
        StreamWriteBigEndian(rows, table_.StreamIndex(i), w2);
        StreamWriteBigEndian(rows, entry.generation, w3);
      } else if (table_.Mark(i) == kTagInObjectStream) {
        StreamPutc(rows, 2);
        StreamWriteBigEndian(rows, table_.StreamNumber(i), w2);
        StreamWriteBigEndian(rows, table_.StreamIndex(i), w3);
      } else {
        StreamPutc(rows, 1);
        StreamWriteBigEndian(rows, static_cast<uint32_t>(entry.offset), w2);
        StreamWriteBigEndian(rows, entry.generation, w3);
      }
    }
    CosStreamFlateEncode(context_, xref);
    SaveWritePlainObject(output_, xref, xref->number, 0);
    char text[16];
    StreamWrite(output_, "startxref\r\n", 11);
    StreamWriteString(output_, IntegerToText(static_cast<int32_t>(start), text));
    StreamWrite(output_, "\r\n%%EOF", 7);
  }

  // The object streams and the cross-reference stream live only for the
  // length of the save, on the failure path as well: the document keeps
  // the objects it had.
  void CleanUp() {
    StreamClose(current_.body);
    current_ = ObjectStreamBuilder{};
    StreamClose(held_);
    held_ = nullptr;
    pending_ = nullptr;  // an object stream of this save, freed below
    // Reading the marks never grows the table, so the clean-up cannot fail.
    for (uint32_t i = 1; i < document_->xrefCount && table_.Covers(i); ++i) {
      if (table_.Mark(i) != kTagMadeBySave) continue;
      XrefEntry& entry = Entry(i);
      if (entry.loaded) CosFree(entry.object);
      entry.object = &document_->nullObject;
      entry.loaded = 0;
      entry.generation = 65535;
      entry.state = kXrefFree;
    }
    DocTrimXref(document_);
    SaveReleaseSecurity(document_, security_);
  }

  EngineDocument* document_;
  EngineContext* context_;
  EngineStream* output_;
  SaveSecurity security_{};
  ObjectStreamBuilder current_{};
  uint32_t lastStreamNumber_ = 0;
  // The object stream being compressed while the loop goes on, and the
  // top-level objects met meanwhile, from object heldFrom_ on.
  CosObject* pending_ = nullptr;
  EngineStream* held_ = nullptr;
  uint32_t heldFrom_ = 0;
  SaveTable table_{context_};
};

}  // namespace

void DocWriteCompressed(EngineDocument* document, EngineStream* output) {
  SaveRequireCatalog(document);
  SaveGatherObjects(document, document->compactOnSave);
  CompressedWriter(document, output).Write();
}

}  // namespace tavex
