// Action dictionaries, each a new indirect dictionary with its entries in
// a fixed order.
#include "engine/core/document/actions.h"

#include <cstdint>
#include <iterator>
#include <cstring>
#include <string>

#include "engine/core/document/entry_writers.h"

namespace tavex {
namespace {

CosObject* NewAction(EngineDocument* document, WellKnownName kind, uint32_t capacity) {
  CosObject* action = CosNewDict(document, 1, capacity);
  PutName(action, kNameS, kind);
  return action;
}

void PutText(CosObject* dict, WellKnownName key, const char* text) {
  if (text) PutString(dict, key, text, static_cast<uint32_t>(std::strlen(text)));
}

bool IsHexDigit(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The bytes a URI may hold as they are (RFC 3986): letters, digits and
// "-._~" (unreserved), ":/?#[]@" and "!$&'()*+,;=" (reserved), and "%"
// when it already starts an escape.
bool MayStayInUri(const uint8_t* bytes, uint32_t length, uint32_t at) {
  const uint8_t c = bytes[at];
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  if (c == '%') return at + 2 < length && IsHexDigit(bytes[at + 1]) && IsHexDigit(bytes[at + 2]);
  return c != 0 && std::strchr("-._~:/?#[]@!$&'()*+,;=", c) != nullptr;
}

}  // namespace

CosObject* ActionNewGoTo(EngineDocument* document, CosObject* destination) {
  CosObject* action = NewAction(document, kNameGoTo, 2);
  CosDictPut(action, WellKnownAtom(document->context, kNameD), destination);
  return action;
}

CosObject* ActionNewGoToRemote(EngineDocument* document, const void* file, uint32_t length,
                               CosObject* destination, uint8_t newWindow) {
  CosObject* action = NewAction(document, kNameGoToR, 4);
  PutString(action, kNameF, file, length);
  CosDictPut(action, WellKnownAtom(document->context, kNameD), destination);
  PutBoolean(action, kNameNewWindow, newWindow);
  return action;
}

CosObject* ActionNewLaunch(EngineDocument* document, const char* file, const char* directory,
                           const char* operation, const char* parameters, uint8_t newWindow) {
  CosObject* action = NewAction(document, kNameLaunch, 3);
  PutBoolean(action, kNameNewWindow, newWindow);
  CosObject* windows = CosNewDict(document, 0, 4);
  CosDictPutOrFree(action, kNameWin, windows);
  PutText(windows, kNameF, file);
  PutText(windows, kNameD, directory);
  PutText(windows, kNameO, operation);
  PutText(windows, kNameP, parameters);
  return action;
}

CosObject* ActionNewThread(EngineDocument* document, const void* file, uint32_t fileLength,
                           uint32_t threadMode, CosObject* threadObject, uint32_t threadIndex,
                           const void* threadTitle, uint32_t threadTitleLength, uint32_t beadMode,
                           CosObject* beadObject, uint32_t beadIndex) {
  // An object of this document cannot be named in another file.
  if (file && (threadMode == kThreadByObject || beadMode == kThreadByObject)) {
    RaiseError(document->context, err::kInvalidHandleUsing);
  }
  CosObject* action = NewAction(document, kNameThread, 4);
  if (file) PutString(action, kNameF, file, fileLength);
  const Atom threadKey = WellKnownAtom(document->context, kNameD);
  if (threadMode == kThreadByObject) {
    CosDictPut(action, threadKey, threadObject);
  } else if (threadMode == kThreadByIndex) {
    PutInteger(action, kNameD, static_cast<int32_t>(threadIndex));
  } else if (threadMode == kThreadByTitle) {
    PutString(action, kNameD, threadTitle, threadTitleLength);
  }
  if (beadMode == kThreadByObject) {
    CosDictPut(action, WellKnownAtom(document->context, kNameB), beadObject);
  } else if (beadMode == kThreadByIndex) {
    PutInteger(action, kNameB, static_cast<int32_t>(beadIndex));
  }
  return action;
}

CosObject* ActionNewURI(EngineDocument* document, const void* uri, uint32_t length,
                        uint8_t isMap) {
  // A URI is ASCII without blanks, controls or characters such as "<" and
  // "\"": every other byte goes as %XX (upper-case digits, as RFC 3986 asks
  // of URI producers).
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto* bytes = static_cast<const uint8_t*>(uri);
  std::string text;
  text.reserve(length);
  for (uint32_t i = 0; i < length; ++i) {
    if (MayStayInUri(bytes, length, i)) {
      text += static_cast<char>(bytes[i]);
    } else {
      text += '%';
      text += kDigits[bytes[i] >> 4];
      text += kDigits[bytes[i] & 15];
    }
  }
  CosObject* action = NewAction(document, kNameURI, 3);
  PutString(action, kNameURI, text.data(), static_cast<uint32_t>(text.size()));
  PutBoolean(action, kNameIsMap, isMap);
  return action;
}

CosObject* ActionNewHide(EngineDocument* document, uint8_t hide) {
  CosObject* action = NewAction(document, kNameHide, 3);
  CosDictPutOrFree(action, kNameT, CosNewArray(document, 0, 0));
  PutBoolean(action, kNameH, hide);
  return action;
}

CosObject* ActionNewNamed(EngineDocument* document, uint32_t index) {
  static constexpr WellKnownName kPages[] = {kNameNextPage, kNamePrevPage, kNameFirstPage,
                                             kNameLastPage};
  CosObject* action = NewAction(document, kNameNamed, 2);
  if (index < std::size(kPages)) PutName(action, kNameN, kPages[index]);
  return action;
}

CosObject* ActionNewSubmitForm(EngineDocument* document, const void* url, uint32_t length,
                               uint32_t flags) {
  CosObject* action = NewAction(document, kNameSubmitForm, 4);
  PutString(action, kNameF, url, length);
  CosDictPutOrFree(action, kNameFields, CosNewArray(document, 0, 0));
  PutInteger(action, kNameFlags, static_cast<int32_t>(flags));
  return action;
}

CosObject* ActionNewResetForm(EngineDocument* document, uint8_t exclude) {
  CosObject* action = NewAction(document, kNameResetForm, 2);
  if (exclude) PutInteger(action, kNameFlags, 1);
  return action;
}

CosObject* ActionNewImportData(EngineDocument* document, const void* file, uint32_t length) {
  CosObject* action = NewAction(document, kNameImportData, 2);
  CosObject* spec = CosNewDict(document, 0, 2);
  CosDictPutOrFree(action, kNameF, spec);
  PutName(spec, kNameType, kNameFilespec);
  PutString(spec, kNameF, file, length);
  return action;
}

CosObject* ActionNewJavaScript(EngineDocument* document, const void* script, uint32_t length) {
  CosObject* action = NewAction(document, kNameJavaScript, 2);
  PutString(action, kNameJS, script, length);
  return action;
}

CosObject* ActionNewJavaScriptStream(EngineDocument* document, CosObject* script) {
  CosObject* action = NewAction(document, kNameJavaScript, 2);
  CosDictPut(action, WellKnownAtom(document->context, kNameJS), script);
  return action;
}

}  // namespace tavex
