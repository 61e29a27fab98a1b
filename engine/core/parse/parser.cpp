// Building objects from tokens, with the data of streams.
#include <algorithm>

#include "engine/core/document/document.h"
#include "engine/core/objects/cos_put.h"
#include "engine/core/base/owned.h"
#include "engine/core/parse/lexer_detail.h"
#include "engine/core/base/writers.h"
#include "engine/core/objects/xref.h"
#include "engine/core/objects/cos_detail.h"

namespace tavex {
namespace {



constexpr char kEndStream[] = "endstream";
constexpr uint32_t kEndStreamLength = sizeof kEndStream - 1;

// Where "endstream" first occurs at or after start, or -1.
int64_t FindEndStream(EngineStream* source, uint32_t start, uint32_t size) {
  const uint8_t* base = StreamGetBuffer(source);
  if (base) {
    const int32_t at = FindBytes(base + start, reinterpret_cast<const uint8_t*>(kEndStream),
                                 size - start, kEndStreamLength);
    return at < 0 ? -1 : int64_t{start} + at;
  }
  // File streams are searched through reads.
  const uint32_t saved = StreamTell(source);
  StreamSeek(source, start);
  uint32_t matched = 0;
  int64_t found = -1;
  for (uint32_t position = start; position < size; ++position) {
    const int c = StreamGetc(source);
    if (c < 0) break;
    if (c == kEndStream[matched]) {
      if (++matched == kEndStreamLength) {
        found = position + 1 - kEndStreamLength;
        break;
      }
    } else {
      matched = c == kEndStream[0] ? 1 : 0;
    }
  }
  StreamSeek(source, saved);
  return found;
}

// True when the bytes at position are an optional end of line and then
// "endstream": the stream's Length told the truth.
bool EndStreamFollows(EngineStream* source, uint32_t position) {
  const uint32_t saved = StreamTell(source);
  StreamSeek(source, position);
  int c = StreamGetc(source);
  if (c == '\r') {
    c = StreamGetc(source);
    if (c == '\n') c = StreamGetc(source);
  } else if (c == '\n') {
    c = StreamGetc(source);
  }
  bool matches = c == 'e';
  for (uint32_t i = 1; matches && i < kEndStreamLength; ++i) {
    matches = StreamGetc(source) == kEndStream[i];
  }
  StreamSeek(source, saved);
  return matches;
}

void ReadStreamData(Lexer* lexer, CosObject* stream) {
  EngineDocument* document = lexer->document;
  EngineContext* context = document->context;
  EngineStream* source = lexer->stream;
  SkipToLineEnd(lexer);
  const uint32_t start = StreamTell(source);
  const uint32_t size = StreamGetSize(source);
  const Atom lengthKey = WellKnownAtom(context, kNameLength);

  CosObject* length = CosDictGetRaw(stream, lengthKey);
  if (length->kind == kCosReference) {
    // Nothing of the table has been read yet (the first object of the
    // file): the length cannot be known, and the data is not needed.
    if (document->xrefCount <= 1) return;
    length = CosDictGet(stream, lengthKey);
    StreamSeek(source, start);  // loading the length moved the stream
  }
  int64_t claimed = 0;
  if (!CosGetWholeNumber(length, claimed)) RaiseError(context, err::kUnknownStreamLength);
  if (claimed < 0) return;

  // A Length past 32 bits runs past any source, like one past its end.
  uint32_t count = static_cast<uint32_t>(std::min<int64_t>(claimed, size));
  const bool pastEnd = uint64_t{start} + count >= size;
  if (pastEnd || !EndStreamFollows(source, start + count)) {
    // The Length is wrong: the data run to the first "endstream".
    const int64_t end = FindEndStream(source, start, size);
    if (end < 0) {
      if (!pastEnd) {
        // No "endstream" anywhere: keep what Length claims.
        count = static_cast<uint32_t>(claimed);
      } else {
        RaiseError(context, err::kNoEndOfStream);
      }
    } else {
      count = static_cast<uint32_t>(end - start);
    }
  }
  // The document's own source lives as long as its objects: their data
  // stay where they are in it until something changes them.
  const uint8_t* inPlace =
      source == document->sourceStream ? StreamBytesAt(source, start, count) : nullptr;
  if (inPlace) {
    MemoryStreamBorrow(stream->stream.data, inPlace, count);
    StreamSeek(source, start + count);
  } else {
    EngineStream* data = stream->stream.data;
    StreamSetSize(data, count);
    StreamSeek(source, start);
    if (StreamRead(source, StreamGetBuffer(data), count) != count) {
      RaiseError(context, err::kDataRead);
    }
    StreamSeek(data, 0);
  }
  if (count != claimed) {
    // A writer must never write a Length that disagrees with its data.
    CosDictPutOrFree(stream, lengthKey, CosNewInteger(document, 0, static_cast<int32_t>(count)));
  }
  CosStreamUpdateFiltered(stream);
}

CosObject* ParseArray(Lexer* lexer) {
  EngineDocument* document = lexer->document;
  Owned<CosObject> array{CosNewArray(document, 0, 0)};
  for (;;) {
    Owned<CosObject> item{ParseObject(lexer)};
    if (item.get()->kind == kCosEndOfFile) RaiseError(document->context, err::kEofFound);
    if (item.get()->kind == kCosDelimiter) {
      if (item.get()->delimiter != kDelimArrayClose) {
        RaiseError(document->context, err::kUnknownToken);
      }
      break;
    }
    CosArrayAppend(array.get(), item.get());
    item.Release();
  }
  return array.Release();
}

CosObject* ParseFromToken(Lexer* lexer, const Token& token);

// The next key of a dictionary, or false at its end. A name, as keys are,
// goes straight to its atom, with no object made and freed for it.
bool NextKey(Lexer* lexer, Atom& key) {
  EngineContext* context = lexer->document->context;
  ScopedToken guard{context};
  const Token& token = guard.token;
  LexerNextToken(lexer, &guard.token);
  if (token.kind == kTokenName) {
    key = AtomFromBytes(context, token.text, static_cast<uint32_t>(token.integer));
    return true;
  }
  Owned<CosObject> other{ParseFromToken(lexer, token)};
  if (other.get()->kind == kCosEndOfFile) RaiseError(context, err::kEofFound);
  if (other.get()->kind == kCosDelimiter) {
    if (other.get()->delimiter != kDelimDictClose) RaiseError(context, err::kUnknownToken);
    return false;
  }
  RaiseError(context, err::kKeyNotName);
}

CosObject* ParseDictionary(Lexer* lexer) {
  EngineDocument* document = lexer->document;
  EngineContext* context = document->context;
  Owned<CosObject> dict{CosNewDict(document, 0, 0)};
  Atom key = 0;
  while (NextKey(lexer, key)) {
    Owned<CosObject> value{ParseObject(lexer)};
    if (value.get()->kind == kCosEndOfFile) RaiseError(context, err::kEofFound);
    if (value.get()->kind == kCosDelimiter) RaiseError(context, err::kUnknownToken);
    // A bare keyword ("/Foo ?Bar", a stray "R", "stream" or "endobj") is
    // no value: it is read as null, which leaves the key out, so that no
    // entry reaches a writer that could write back only the key.
    if (value.get()->kind == kCosKeyword) {
      CosDictPut(dict.get(), key, CosGetNull(document));
      continue;
    }
    CosDictPut(dict.get(), key, value.get());
    value.Release();
  }

  const uint32_t after = StreamTell(lexer->stream);
  ScopedToken next{context};
  LexerNextToken(lexer, &next.token);
  if (!TokenIsKeyword(next.token, "stream")) {
    StreamSeek(lexer->stream, after);
    return dict.Release();
  }
  Owned<CosObject> stream{CosNewStreamFromDict(dict.get())};
  dict.Release();
  ReadStreamData(lexer, stream.get());
  return stream.Release();
}

CosObject* ParseAfterInteger(Lexer* lexer, int32_t first) {
  EngineDocument* document = lexer->document;
  EngineContext* context = document->context;
  const uint32_t after = StreamTell(lexer->stream);
  ScopedToken second{context};
  LexerNextToken(lexer, &second.token);
  if (second.token.kind == kTokenInteger) {
    ScopedToken third{context};
    LexerNextToken(lexer, &third.token);
    if (TokenIsKeyword(third.token, "R")) {
      const auto number = static_cast<uint32_t>(first);
      // A number past the file's table names nothing the file holds; kept,
      // it would name the first new object given it. Number 0 names nothing
      // for good and is written as null.
      if (XrefIsNewNumber(document, number)) return CosNewReference(document, 0, 0);
      return CosNewReference(document, number, static_cast<uint16_t>(second.token.integer));
    }
  }
  StreamSeek(lexer->stream, after);
  return CosNewInteger(document, 0, first);
}

// The object that starts with the token just read.
CosObject* ParseFromToken(Lexer* lexer, const Token& token) {
  EngineDocument* document = lexer->document;
  EngineContext* context = document->context;
  switch (token.kind) {
    case kTokenInteger:
      return ParseAfterInteger(lexer, token.integer);
    case kTokenReal:
      return token.wholeNumber ? CosNewWholeNumber(document, token.real)
                               : CosNewExactReal(document, token.real);
    case kTokenBoolean:
      return CosNewBoolean(document, 0, static_cast<uint8_t>(token.integer));
    case kTokenName:
      return CosNewName(document, 0,
                        AtomFromBytes(context, token.text, static_cast<uint32_t>(token.integer)));
    case kTokenKeyword:
      return CosNewKeyword(document, token.text);
    case kTokenString:
    case kTokenHexString: {
      CosObject* string =
          CosNewString(document, 0, token.text, static_cast<uint32_t>(token.integer));
      string->string.hex = token.kind == kTokenHexString;
      return string;
    }
    case kTokenEndOfFile:
      if (lexer->endOfDataIsError) RaiseError(context, err::kEofFound);
      return CosNewEndOfFile(document);
    case kTokenDelimiter: {
      if (token.integer == kDelimArrayClose || token.integer == kDelimDictClose) {
        return CosNewDelimiter(document, static_cast<uint32_t>(token.integer));
      }
      // Containers nest only so deep, so no file can exhaust the stack.
      if (lexer->depth >= kCosMaxNesting) RaiseError(context, err::kIllegalCosObject);
      ++lexer->depth;
      struct DepthGuard {
        Lexer* lexer;
        ~DepthGuard() { --lexer->depth; }
      } depthGuard{lexer};
      return token.integer == kDelimArrayOpen ? ParseArray(lexer) : ParseDictionary(lexer);
    }
    default:
      return CosGetNull(document);
  }
}

}  // namespace

CosObject* ParseObject(Lexer* lexer) {
  ScopedToken guard{lexer->document->context};
  LexerNextToken(lexer, &guard.token);
  return ParseFromToken(lexer, guard.token);
}

CosObject* ParseIndirectValue(Lexer* lexer) {
  Owned<CosObject> object{ParseObject(lexer)};
  // A keyword or a stray closing delimiter where an object's value belongs
  // ("7 0 obj endobj", "7 0 obj ?<< ...") is no value: it is read as null,
  // as a writer could write back only nothing, which no reader takes for
  // an object.
  const CosKind kind = object.get()->kind;
  if (kind == kCosKeyword || kind == kCosDelimiter) return CosGetNull(lexer->document);
  return object.Release();
}

}  // namespace tavex
