// Names: the entries with their RDN SET numbers and the exact encoding the
// name was decoded from, rebuilt only when the entries change.
#include <cstring>

#include "engine/signing/x509/x509.h"

namespace tavex {
namespace {

// Type-erased adapters for name entries, so that the generic set decoder at Asn1SetOfDecode and
// Asn1StackFreeAll can build and release them.
constexpr auto kEntryDecoder = Asn1ErasedDecode<X509NameEntry, X509NameEntryDecode>;
constexpr auto kEntryFree = Asn1ErasedFree<X509NameEntry, X509NameEntryFree>;

}  // namespace

// The record is cleared before the two allocations, so the failure handler, which frees the entry,
// never meets uninitialised members when the second allocation fails after the first succeeded.
X509NameEntry* X509NameEntryNew(EngineContext* context) {
  auto* entry = static_cast<X509NameEntry*>(EngineAlloc(context, sizeof(X509NameEntry)));
  *entry = X509NameEntry{nullptr, nullptr, 0, 0};
  EngineTry(
      context,
      [&] {
        entry->type = Asn1ObjNew(context);
        entry->value = Asn1StringNewDefault(context);
      },
      [&] { X509NameEntryFree(context, entry); });
  return entry;
}

void X509NameEntryFree(EngineContext* context, X509NameEntry* entry) {
  if (!entry) return;
  Asn1ObjFree(context, entry->type);
  Asn1StringFree(context, entry->value);
  EngineFree(context, entry);
}

// Returns the encoded length; X509NameRebuild calls it with a null output just to measure an entry
// before writing it.
int X509NameEntryEncode(const X509NameEntry* entry, uint8_t** output) {
  if (!entry) return 0;
  return Asn1EncodeSequence(output, [&](uint8_t** out) {
    return Asn1ObjEncode(entry->type, out) + Asn1TextStringEncode(entry->value, out);
  });
}

// Fills a fresh or reused entry from one SEQUENCE holding the attribute type object and then its
// text value; setIndex is left for X509NameDecode to assign.
X509NameEntry* X509NameEntryDecode(EngineContext* context, X509NameEntry** slot,
                                   const uint8_t** input, int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return X509NameEntryNew(context); },
      [&](X509NameEntry* entry) { X509NameEntryFree(context, entry); },
      [&](X509NameEntry* entry) {
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1ObjDecode(context, &entry->type, in, left);
          });
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
            return Asn1TextStringDecode(context, &entry->value, in, left);
          });
        });
      });
}

// The third field starts at 1 so that the first X509NameEncode of a new name builds its encoding,
// a bare SEQUENCE header while there are no entries.
X509Name* X509NameNew(EngineContext* context) {
  auto* name = static_cast<X509Name*>(EngineAlloc(context, sizeof(X509Name)));
  *name = X509Name{nullptr, nullptr, 1};
  EngineTry(
      context,
      [&] {
        name->entries = Asn1StackNew(context);
        name->encoding = Asn1BufferNew(context);
      },
      [&] { X509NameFree(context, name); });
  return name;
}

void X509NameFree(EngineContext* context, X509Name* name) {
  if (!name) return;
  Asn1StackFreeAll(name->entries, kEntryFree);
  Asn1BufferFree(name->encoding);
  EngineFree(context, name);
}

// Two passes over the entries: the first measures each RDN SET and the whole SEQUENCE, the second
// writes headers and entries into a buffer of exactly that size. A SET is a run of consecutive
// entries with the same setIndex, so indices 0,1,1 give two SETs (one entry, then two) while 0,1,0
// give three. Each run's total size is kept in setSize of its first entry, which the second pass
// reads back, so the passes must run in this order.
void X509NameRebuild(X509Name* name) {
  const int count = Asn1StackCount(name->entries);
  int contentSize = 0;
  X509NameEntry* setStart = nullptr;
  for (int n = 0; n < count; ++n) {
    auto* entry = static_cast<X509NameEntry*>(Asn1StackGet(name->entries, n));
    // A new run starts here; the finished run's SET, header included, is added to the content
    // size.
    if (!setStart || entry->setIndex != setStart->setIndex) {
      if (setStart) contentSize += Asn1EncodedSize(1, setStart->setSize, kTagSet);
      setStart = entry;
      // Reset because setSize still holds the total from an earlier rebuild.
      setStart->setSize = 0;
    }
    setStart->setSize += X509NameEntryEncode(entry, nullptr);
  }
  // The last run has no following entry to close it.
  if (setStart) contentSize += Asn1EncodedSize(1, setStart->setSize, kTagSet);
  Asn1BufferSetLength(name->encoding, Asn1EncodedSize(1, contentSize, kTagSequence));
  uint8_t* out = name->encoding->data;
  Asn1PutHeader(&out, 1, contentSize, kTagSequence, kAsn1Universal);
  const X509NameEntry* previous = nullptr;
  for (int n = 0; n < count; ++n) {
    auto* entry = static_cast<X509NameEntry*>(Asn1StackGet(name->entries, n));
    // The same boundary test as the first pass, so each SET header falls on the entry that holds
    // that SET's size.
    if (!previous || entry->setIndex != previous->setIndex) {
      Asn1PutHeader(&out, 1, entry->setSize, kTagSet, kAsn1Universal);
    }
    X509NameEntryEncode(entry, &out);
    previous = entry;
  }
  name->modified = 0;
}

int X509NameEncode(const X509Name* name, uint8_t** output) {
  if (!name) return 0;
  // A changed name is rebuilt before its bytes are used; the record is
  // logically unchanged by it.
  if (name->modified) X509NameRebuild(const_cast<X509Name*>(name));
  // The length is returned even when nothing is copied, so a null output measures the name; a
  // non-null output is advanced past the copied bytes.
  const int length = name->encoding->length;
  if (output && length > 0) {
    std::memcpy(*output, name->encoding->data, static_cast<size_t>(length));
    *output += length;
  }
  return length;
}

X509Name* X509NameDecode(EngineContext* context, X509Name** slot, const uint8_t** input,
                         int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return X509NameNew(context); },
      [&](X509Name* name) { X509NameFree(context, name); },
      [&](X509Name* name) {
        // A reused name drops its old entries before the new ones are appended.
        while (Asn1StackCount(name->entries) > 0) {
          X509NameEntryFree(context, static_cast<X509NameEntry*>(Asn1StackPop(name->entries)));
        }
        // Taken before the outer header is read, so the kept encoding is the whole SEQUENCE,
        // header included.
        const uint8_t* start = *input;
        Asn1DecodeSequence(context, input, available, [&](Asn1Cursor* cursor) {
          for (int setIndex = 0; !Asn1SequenceAtEnd(cursor); ++setIndex) {
            // Entries appended by this SET start at this count; only they get the current
            // setIndex.
            const int before = Asn1StackCount(name->entries);
            Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t left) {
              return Asn1SetOfDecode(context, &name->entries, in, left, kAsn1Universal, kTagSet,
                                     kEntryDecoder, kEntryFree);
            });
            for (int n = before; n < Asn1StackCount(name->entries); ++n) {
              static_cast<X509NameEntry*>(Asn1StackGet(name->entries, n))->setIndex = setIndex;
            }
          }
        });
        // The distance the input advanced over the whole name.
        const int length = static_cast<int>(*input - start);
        Asn1BufferSetLength(name->encoding, length);
        std::memcpy(name->encoding->data, start, static_cast<size_t>(length));
        // Cleared so X509NameEncode gives back the exact decoded bytes until the entries are
        // changed and the name marked modified.
        name->modified = 0;
      });
}

}  // namespace tavex
