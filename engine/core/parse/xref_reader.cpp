/*
 * Reads a PDF's header, linearization dictionary and cross-reference data into the document's
 * entry table. ParseStartXref gives the offset of the first section, and ParseXrefSection reads
 * one section there: a classic table ending in a trailer, or a cross-reference stream object. On
 * return, offset holds that section's Prev (or -1), so the caller can walk the chain section by
 * section. Each entry remembers the section that set it, and MayDefine lets a row fill only
 * entries no earlier-read section has set. Only the first trailer met is copied; a table's XRefStm
 * stream is read as a hybrid section with its own Prev and trailer discarded.
 */
#include "engine/core/parse/xref_reader_detail.h"

#include <algorithm>
#include <cstring>

#include "engine/core/document/document.h"
#include "engine/core/base/owned.h"
#include "engine/core/base/engine_buffer.h"
#include "engine/core/filters/stream_decode.h"
#include "engine/core/parse/lexer_detail.h"
#include "engine/core/base/writers.h"
#include "engine/core/objects/xref.h"

namespace tavex {
namespace {

// A token of another kind never matches, so the text is compared only for keywords.
bool IsKeyword(const Token& token, const char* text) {
  return token.kind == kTokenKeyword && std::strcmp(token.text, text) == 0;
}

// The guard frees the token's text on every path, including the raise.
int32_t NextInteger(Lexer* lexer, ErrorCode failure) {
  ScopedToken guard{lexer->document->context};
  LexerNextToken(lexer, &guard.token);
  if (guard.token.kind != kTokenInteger) RaiseError(lexer->document->context, failure);
  return guard.token.integer;
}

// Object numbers any file may use, however small. Files renumbered sparsely
// by many updates stay below this; the table is dense, so a single row near
// the format's own limit (8,388,607) in a small file would cost a quarter of
// a gigabyte and seconds of saving, and is refused instead. Numbers up to the
// file's length were always read and still are.
constexpr int64_t kSparseObjectNumbers = int64_t{1} << 18;

// Refuses a subsection whose numbers no file of this size may use. The table
// does not grow here: a claimed count is no reason to allocate, the rows
// read are.
void CheckSubsection(EngineDocument* document, int64_t first, int64_t count, ErrorCode failure) {
  // The limit is the larger of 2^18 and the file's size. For example, a 10,000-byte file may use
  // numbers up to 262,144, and first 262,000 with count 145 ends exactly at last + 1 and passes,
  // while count 146 is refused.
  const int64_t last =
      std::max<int64_t>(kSparseObjectNumbers, int64_t{StreamGetSize(document->sourceStream)});
  if (first < 0 || count < 0 || first + count > last + 1) RaiseError(document->context, failure);
}

// A byte offset: the engine's streams address 32 bits, and offsets past
// 2^31, once read wrapped to 32 bits, still are. A number past 32 bits is
// no offset.
bool TokenOffset(const Token& token, uint32_t& offset) {
  // A negative integer is taken as its 32-bit pattern, so -2147483648 becomes offset 2147483648.
  if (token.kind == kTokenInteger) {
    offset = static_cast<uint32_t>(token.integer);
    return true;
  }
  // A real is accepted only above INT32_MAX, at most UINT32_MAX, and whole. So 3000000000 passes,
  // while 3000000000.5, 5e9, negatives and NaN are refused.
  if (token.kind != kTokenReal || !(token.real > INT32_MAX && token.real <= UINT32_MAX) ||
      token.real != static_cast<double>(static_cast<uint32_t>(token.real))) {
    return false;
  }
  offset = static_cast<uint32_t>(token.real);
  return true;
}

uint32_t NextOffset(Lexer* lexer) {
  ScopedToken guard{lexer->document->context};
  LexerNextToken(lexer, &guard.token);
  uint32_t offset = 0;
  if (!TokenOffset(guard.token, offset)) RaiseError(lexer->document->context, err::kBadXref);
  return offset;
}

// An entry takes a row only when no newer section has set it; the
// cross-reference stream of a hybrid file may also fill what its own
// section's table left free.
bool MayDefine(const XrefEntry& entry, uint32_t section, bool hybridStream) {
  // Section 0 means no section has set the entry yet.
  if (entry.section == 0) return true;
  return hybridStream && entry.section == section && entry.state == kXrefFree;
}

void ParseXrefTable(EngineDocument* document, Lexer* lexer, int64_t& prev, CosObject*& trailer,
                    uint32_t section);
void ParseXrefStream(EngineDocument* document, CosObject* stream, int64_t& prev,
                     CosObject*& trailer, uint32_t section, bool hybrid);

void ReadSectionAt(EngineDocument* document, int64_t& offset, CosObject*& trailer, int64_t& number,
                   uint32_t& generation, uint32_t section, bool hybrid) {
  EngineContext* context = document->context;
  EngineStream* source = document->sourceStream;
  if (offset < 0 || offset >= StreamGetSize(source)) RaiseError(context, err::kBadXref);
  StreamSeek(source, static_cast<uint32_t>(offset));
  Lexer lexer = LexerOpen(document, source);
  ScopedToken first{context};
  LexerNextToken(&lexer, &first.token);
  // A leading "xref" marks a classic table, which has no object of its own, so number reports -1.
  if (IsKeyword(first.token, "xref")) {
    // XRefStm must lead to a cross-reference stream, never to a table.
    if (hybrid) RaiseError(context, err::kBadXref);
    number = -1;
    // The table's Prev is written into offset.
    ParseXrefTable(document, &lexer, offset, trailer, section);
    return;
  }
  if (first.token.kind != kTokenInteger) RaiseError(context, err::kBadXref);
  const int32_t objectNumber = first.token.integer;
  ScopedToken second{context};
  LexerNextToken(&lexer, &second.token);
  ScopedToken third{context};
  LexerNextToken(&lexer, &third.token);
  if (second.token.kind != kTokenInteger || !IsKeyword(third.token, "obj")) {
    RaiseError(context, err::kBadXref);
  }
  // Parsing the dictionary also reads the stream's data, because the parser takes a following
  // "stream" keyword with it.
  Owned<CosObject> stream{ParseObject(&lexer)};
  if (stream.get()->kind != kCosStream ||
      CosDictGetRaw(stream.get(), WellKnownAtom(context, kNameType))->kind != kCosName ||
      CosDictGetRaw(stream.get(), WellKnownAtom(context, kNameType))->name !=
          WellKnownAtom(context, kNameXRef)) {
    RaiseError(context, err::kBadXref);
  }
  ParseXrefStream(document, stream.get(), offset, trailer, section, hybrid);
  // The stream's own object number and generation are reported so that the caller can treat its
  // entry apart from the document's objects.
  number = objectNumber;
  generation = static_cast<uint32_t>(second.token.integer);
}

void ParseXrefTable(EngineDocument* document, Lexer* lexer, int64_t& prev, CosObject*& trailer,
                    uint32_t section) {
  EngineContext* context = document->context;
  for (;;) {
    ScopedToken head{context};
    LexerNextToken(lexer, &head.token);
    // "trailer" ends the subsections; anything else must begin a "first count" subsection header.
    if (IsKeyword(head.token, "trailer")) break;
    if (head.token.kind != kTokenInteger) RaiseError(context, err::kBadXref);
    const int64_t first = head.token.integer;
    const int64_t count = NextInteger(lexer, err::kBadXref);
    CheckSubsection(document, first, count, err::kBadXref);
    for (int64_t number = first; number < first + count; ++number) {
      const uint32_t offset = NextOffset(lexer);
      const int32_t generation = NextInteger(lexer, err::kBadXref);
      ScopedToken kind{context};
      LexerNextToken(lexer, &kind.token);
      // Only the keyword's first byte is looked at, so any keyword starting with 'n' or 'f' is
      // taken as in use or free.
      if (kind.token.kind != kTokenKeyword ||
          (kind.token.text[0] != 'n' && kind.token.text[0] != 'f')) {
        RaiseError(context, err::kBadXref);
      }
      // The table grows row by row as rows are read, so a short subsection grows it no further
      // than the rows it actually gives.
      XrefEnsureCount(document, static_cast<uint32_t>(number + 1));
      XrefEntry& entry = document->xrefTable[number];
      // A skipped row's three tokens have already been consumed, so the lexer stays aligned on the
      // next row.
      if (!MayDefine(entry, section, false)) continue;
      entry.section = section;
      if (kind.token.text[0] == 'n') {
        entry.state = kXrefInUse;
        entry.offset = offset;
      } else {
        entry.state = kXrefFree;
        entry.offset = -1;
      }
      entry.generation = static_cast<uint16_t>(generation);
    }
  }

  Owned<CosObject> parsed{ParseObject(lexer)};
  CosObject* dict = parsed.get();
  if (dict->kind != kCosDict) RaiseError(context, err::kBadTrailer);
  CosObject* prevObject = CosDictGetRaw(dict, WellKnownAtom(context, kNamePrev));
  // An integer Prev is taken as the offset, and a reference contributes its object number;
  // anything else ends the chain with -1.
  if (prevObject->kind == kCosInteger) {
    prev = prevObject->integer;
  } else if (prevObject->kind == kCosReference) {
    prev = prevObject->reference.number;
  } else {
    prev = -1;
  }
  // The trailer still being the shared null object means no section has supplied one yet, so only
  // the first trailer read is kept.
  if (trailer == CosGetNull(document)) trailer = CosCopy(document, dict);

  CosObject* xrefStm = CosDictGet(dict, WellKnownAtom(context, kNameXRefStm));
  if (xrefStm->kind == kCosInteger) {
    // The hybrid stream is read under the same section number, so MayDefine lets it fill only
    // entries that this table marked free.
    int64_t offset = xrefStm->integer;
    // The stream's own Prev and trailer entries are not followed.
    CosObject* ignoredTrailer = CosGetNull(document);
    int64_t number = -1;
    uint32_t generation = 0;
    // EngineFinally frees whatever trailer copy the stream read made, whether or not the read
    // raises.
    EngineFinally(
        context,
        [&] { ReadSectionAt(document, offset, ignoredTrailer, number, generation, section, true); },
        [&] { CosFree(ignoredTrailer); });
    // The cross-reference stream's own entry is marked free when its object is not loaded and
    // still belongs to this section (or is in use at XRefStm's offset), so it is not kept as an
    // object of the document.
    if (number > 0 && number < document->xrefCount && !document->xrefTable[number].loaded &&
        IsSectionStream(document->xrefTable[number], xrefStm->integer, section)) {
      document->xrefTable[number].state = kXrefFree;
    }
  }
}

// The field is read big-endian, so bytes 01 2C with width 2 give 300. Width 0 gives 0 and leaves
// the cursor where it was.
uint64_t ReadField(const uint8_t*& row, uint32_t width) {
  uint64_t value = 0;
  for (uint32_t i = 0; i < width; ++i) value = value << 8 | *row++;
  return value;
}

void ParseXrefStreamRows(EngineDocument* document, EngineStream* rows, const uint32_t* widths,
                         int64_t first, int64_t count, uint32_t section, bool hybrid) {
  EngineContext* context = document->context;
  // Each width is at most 8, so a row is at most 24 bytes and always fits row[48].
  const uint32_t rowSize = widths[0] + widths[1] + widths[2];
  // These are the bytes left after the current position. Several Index subsections are read one
  // after another from the same rows stream, and the min keeps the subtraction from wrapping.
  const uint32_t available = StreamGetSize(rows) - std::min(StreamTell(rows), StreamGetSize(rows));
  // Rows that the data cannot hold are refused before the table grows, so
  // the table grows with the rows the stream really has. Rows of no bytes
  // would be rows for free: with them the numbers stand for nothing.
  if (count < 0 || first < 0 || (count > 0 && rowSize == 0) ||
      (rowSize > 0 && count > available / rowSize + 1)) {
    RaiseError(context, err::kUnexpectedEndOfStream);
  }
  CheckSubsection(document, first, count, err::kBadXref);
  XrefEnsureCount(document, static_cast<uint32_t>(first + count));
  uint8_t row[48];
  for (int64_t number = first; number < first + count; ++number) {
    if (StreamRead(rows, row, rowSize) != rowSize) RaiseError(context, err::kUnexpectedEndOfStream);
    const uint8_t* cursor = row;
    // When the type field has width 0, the row is taken as type 1, in use.
    const uint64_t type = widths[0] == 0 ? 1 : ReadField(cursor, widths[0]);
    const uint64_t field2 = ReadField(cursor, widths[1]);
    const uint64_t field3 = ReadField(cursor, widths[2]);
    if (type > 2) RaiseError(context, err::kUnexpectedEndOfStream);
    XrefEntry& entry = document->xrefTable[number];
    if (!MayDefine(entry, section, hybrid)) continue;
    entry.section = section;
    switch (type) {
      case 0:
        entry.state = kXrefFree;
        entry.offset = -1;
        entry.generation = static_cast<uint16_t>(field3);
        break;
      case 1:
        entry.state = kXrefInUse;
        entry.offset = static_cast<int64_t>(field2);
        entry.generation = static_cast<uint16_t>(field3);
        break;
      // For type 2, the holding object stream's number is kept in offset, and the member's index
      // (field3) is not stored.
      default:
        entry.state = kXrefInObjectStream;
        entry.offset = static_cast<int64_t>(field2);
        entry.generation = 0;
        break;
    }
  }
}

void ParseXrefStream(EngineDocument* document, CosObject* stream, int64_t& prev,
                     CosObject*& trailer, uint32_t section, bool hybrid) {
  EngineContext* context = document->context;
  if (stream->kind != kCosStream) RaiseError(context, err::kIllegalCosObject);
  CosObject* size = CosDictGet(stream, WellKnownAtom(context, kNameSize));
  if (size->kind != kCosInteger) RaiseError(context, err::kCorruptedXrefStream);
  // The document is flagged as using object streams once any cross-reference stream is read.
  document->objectStreams = 1;

  CosObject* w = CosDictGet(stream, WellKnownAtom(context, kNameW));
  // W needs at least three widths; any beyond the third are ignored.
  if (w->kind != kCosArray || w->array.count < 3) RaiseError(context, err::kCorruptedXrefStream);
  uint32_t widths[3];
  for (uint32_t i = 0; i < 3; ++i) {
    CosObject* width = CosArrayGet(w, i);
    // Fields wider than 8 bytes cannot hold a value this engine can use.
    if (width->kind != kCosInteger || width->integer < 0 || width->integer > 8) {
      RaiseError(context, err::kCorruptedXrefStream);
    }
    widths[i] = static_cast<uint32_t>(width->integer);
  }

  // A decoded copy is owned and freed by rowsGuard. Unfiltered data are read in place from their
  // start, and the guard then holds null.
  EngineStream* rows = stream->stream.filtered ? CosStreamDecode(context, stream)
                                               : nullptr;
  Owned<EngineStream> rowsGuard{rows};
  if (!rows) {
    rows = stream->stream.data;
    StreamSeek(rows, 0);
  }

  const int64_t declared = size->integer;
  if (declared < 0) RaiseError(context, err::kCorruptedXrefStream);
  CosObject* index = CosDictGet(stream, WellKnownAtom(context, kNameIndex));
  // Index is read as (first, count) pairs, and a trailing odd element is ignored. Without Index,
  // the rows cover numbers 0 to Size - 1.
  if (index->kind == kCosArray && index->array.count >= 2) {
    for (uint32_t i = 0; i + 1 < index->array.count; i += 2) {
      CosObject* first = CosArrayGet(index, i);
      CosObject* count = CosArrayGet(index, i + 1);
      if (first->kind != kCosInteger || count->kind != kCosInteger) {
        RaiseError(context, err::kIllegalCosObject);
      }
      if (first->integer < 0 || count->integer < 0) RaiseError(context, err::kBadXref);
      ParseXrefStreamRows(document, rows, widths, first->integer, count->integer, section, hybrid);
    }
  } else {
    ParseXrefStreamRows(document, rows, widths, 0, declared, section, hybrid);
  }

  CosObject* prevObject = CosDictGet(stream, WellKnownAtom(context, kNamePrev));
  // Only an integer Prev is followed here; a stream's Prev of any other kind ends the chain.
  prev = prevObject->kind == kCosInteger ? prevObject->integer : -1;
  if (trailer == CosGetNull(document)) trailer = CosCopy(document, stream->stream.dict);
}

}  // namespace

// True when the entry is unset or was set by this same section, or when it is in use at exactly
// the given offset.
bool IsSectionStream(const XrefEntry& entry, int64_t offset, uint32_t section) {
  if (entry.section == 0 || entry.section == section) return true;
  return entry.state == kXrefInUse && entry.offset == offset;
}

void ParseHeader(EngineDocument* document) {
  EngineContext* context = document->context;
  StreamSeek(document->sourceStream, 0);
  char* line = StreamReadLine(document->sourceStream);
  // The first line must be at least 8 bytes and start with "%PDF-1.". For example, "%PDF-1.4" sets
  // minorVersion 4, "%PDF-1.9" is refused as unsupported, and "%PDF-2.0" fails the prefix and is
  // refused as having no header.
  const bool prefixed = std::strlen(line) >= 8 && std::strncmp(line, "%PDF-1.", 7) == 0;
  const char digit = prefixed ? line[7] : 0;
  // The line is freed before either raise, so neither error leaks it.
  EngineFree(context, line);
  if (!prefixed) RaiseError(context, err::kNoHeader);
  if (digit < '0' || digit > '7') RaiseError(context, err::kUnsupportedVersion);
  document->minorVersion = digit - '0';
}

void ParseLinearization(EngineDocument* document, int64_t& number, uint32_t& generation) {
  EngineContext* context = document->context;
  EngineStream* source = document->sourceStream;
  // number stays -1 unless the first object at offset 0 is a dictionary whose Linearized value is
  // a positive integer or real.
  number = -1;
  // A loaded file is written linearized again only when it was: its first
  // object is a linearization dictionary.
  document->saveLinearized = 0;
  const uint32_t saved = StreamTell(source);
  // The stream position is restored on every path, including a raise from any of the parses.
  EngineFinally(
      context,
      [&] {
        StreamSeek(source, 0);
        Lexer lexer = LexerOpen(document, source);
        Owned<CosObject> first{ParseObject(&lexer)};
        if (first.get()->kind != kCosInteger) return;
        Owned<CosObject> second{ParseObject(&lexer)};
        if (second.get()->kind != kCosInteger) return;
        Owned<CosObject> keyword{ParseObject(&lexer)};
        if (keyword.get()->kind != kCosKeyword || std::strcmp(keyword.get()->keyword, "obj") != 0) {
          return;
        }
        Owned<CosObject> object{ParseObject(&lexer)};
        if (object.get()->kind != kCosDict) return;
        CosObject* linearized =
            CosDictGetRaw(object.get(), WellKnownAtom(context, kNameLinearized));
        // A Linearized value of zero, a negative value or any other kind leaves saveLinearized at
        // 0.
        const bool isLinearized = (linearized->kind == kCosInteger && linearized->integer > 0) ||
                                  (linearized->kind == kCosReal && linearized->real > 0);
        document->saveLinearized = isLinearized ? 1 : 0;
        if (isLinearized) {
          number = first.get()->integer;
          generation = static_cast<uint32_t>(second.get()->integer);
        }
      },
      [&] { StreamSeek(source, saved); });
}

uint32_t ParseStartXref(EngineDocument* document) {
  EngineContext* context = document->context;
  EngineStream* source = document->sourceStream;
  const uint32_t saved = StreamTell(source);
  const uint32_t size = StreamGetSize(source);
  // Only the last 1024 bytes are searched, and every line is read, so the last "startxref" line
  // found wins.
  StreamSeek(source, size > 1024 ? size - 1024 : 0);
  int64_t found = -1;
  while (StreamTell(source) < size) {
    char* line = StreamReadLine(source);
    const bool match = std::strcmp(TrimBlanks(line), "startxref") == 0;
    EngineFree(context, line);
    // found is the position after the matching line, which is where the offset token begins.
    if (match) found = StreamTell(source);
  }
  if (found < 0) RaiseError(context, err::kNoStartXref);
  StreamSeek(source, static_cast<uint32_t>(found));
  Lexer lexer = LexerOpen(document, source);
  ScopedToken token{context};
  LexerNextToken(&lexer, &token.token);
  uint32_t offset = 0;
  // TokenOffset accepts offsets past 2^31 written either as wrapped integers or as whole reals.
  if (!TokenOffset(token.token, offset)) RaiseError(context, err::kNoStartAddress);
  StreamSeek(source, saved);
  return offset;
}

void ParseXrefSection(EngineDocument* document, int64_t& offset, CosObject*& trailer,
                      int64_t& number, uint32_t& generation, uint32_t section) {
  // A section reached directly may be a table or a stream; only one reached through XRefStm is
  // read with hybrid set.
  ReadSectionAt(document, offset, trailer, number, generation, section, false);
}

}  // namespace tavex
