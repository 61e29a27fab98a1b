// Development tool: lists the fields of a PDF form, or fills them and saves.
//
//   form-fill IN.pdf [--password P]
//   form-fill IN.pdf OUT.pdf [--password P] NAME=VALUE...
//
// Listing prints one line per field: FULL.NAME, TAB, TYPE, TAB, VALUE, names
// and values in UTF-8. Filling takes names and values in UTF-8, sets each
// field (a check box or radio button takes its state name, "Off" for none)
// and saves; it prints "OK", or "ERROR <field>: <text>" for each field it
// could not set and then writes nothing. Exits 0 on success, 1 on any
// error, 2 on bad arguments.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/base/context.h"
#include "engine/core/base/writers.h"
#include "engine/core/document/document.h"
#include "engine/core/save/save.h"
#include "engine/core/security/document_security.h"
#include "engine/forms/loaded/loaded_forms.h"

namespace {

using tavex::EngineContext;
using tavex::EngineDocument;
using tavex::ErrorCode;

constexpr uint32_t kNotFound = 0xFFFFFFFFu;

void AppendUtf8(std::string& out, uint32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | point >> 6);
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | point >> 12);
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | point >> 18);
    out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

std::string WinAnsiToUtf8(const char* text, uint32_t length) {
  std::string out;
  for (uint32_t i = 0; i < length; ++i) {
    AppendUtf8(out, tavex::WinAnsiToUnicode(static_cast<uint8_t>(text[i])));
  }
  return out;
}

std::string Utf16ToUtf8(const uint16_t* units, uint32_t length) {
  std::string out;
  for (uint32_t i = 0; i < length; ++i) {
    uint32_t point = units[i];
    const bool pair = point >= 0xD800 && point < 0xDC00 && i + 1 < length &&
                      units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000;
    if (pair) point = 0x10000 + ((point - 0xD800) << 10) + (units[++i] - 0xDC00);
    AppendUtf8(out, point);
  }
  return out;
}

// The code points of UTF-8 text; nothing for malformed text.
std::optional<std::vector<uint32_t>> DecodeUtf8(const std::string& text) {
  std::vector<uint32_t> points;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    // The number of continuation bytes the lead byte announces.
    const size_t extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2
                                         : (lead >> 3) == 30 ? 3 : 4;
    if (extra == 4 || i + extra >= text.size()) return std::nullopt;
    uint32_t point = extra == 0 ? lead : lead & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      point = point << 6 | (next & 0x3F);
    }
    points.push_back(point);
    i += extra + 1;
  }
  return points;
}

// WinAnsi bytes of UTF-8 text; nothing when a character has no byte.
std::optional<std::string> Utf8ToWinAnsi(const std::string& text) {
  const auto points = DecodeUtf8(text);
  if (!points) return std::nullopt;
  std::string out;
  for (uint32_t point : *points) {
    const uint8_t byte = point < 0x10000 ? tavex::UnicodeToWinAnsi(static_cast<uint16_t>(point)) : 0;
    if (byte == 0) return std::nullopt;
    out += static_cast<char>(byte);
  }
  return out;
}

std::string FieldName(EngineDocument* document, uint32_t index) {
  uint8_t unicode = 0;
  uint32_t length = 0;
  const void* name = tavex::AcroFormGetFieldName(document, index, unicode, length);
  return unicode ? Utf16ToUtf8(static_cast<const uint16_t*>(name), length)
                 : WinAnsiToUtf8(static_cast<const char*>(name), length);
}

const char* TypeName(uint32_t type) {
  static const char* const names[] = {"unknown", "button", "checkbox", "radio",
                                      "text",    "combo",  "list",     "signature"};
  return type < std::size(names) ? names[type] : "unknown";
}

// The text of the code just raised on the context, with the system's
// reason when a failed system call is behind it.
std::string ErrorText(EngineContext* context, ErrorCode code) {
  const int systemError = tavex::GetSystemError(context);
  std::string text(tavex::FormatErrorText(code, systemError, nullptr) + 1, '\0');
  text.resize(tavex::FormatErrorText(code, systemError, text.data()));
  return text;
}

// The field's index: found by the API with its WinAnsi name (UTF-16 names
// included), or, for a name WinAnsi cannot hold, by comparing the names.
uint32_t FindField(EngineDocument* document, const std::string& name) {
  if (const auto winAnsi = Utf8ToWinAnsi(name)) {
    return tavex::AcroFormFindField(document, winAnsi->c_str(), 1);
  }
  const uint32_t count = tavex::AcroFormGetFieldCount(document);
  for (uint32_t i = 0; i < count; ++i) {
    if (FieldName(document, i) == name) return i;
  }
  return kNotFound;
}

void List(EngineDocument* document) {
  const uint32_t count = tavex::AcroFormGetFieldCount(document);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    const char* value = tavex::AcroFormGetFieldValue(document, i, length);
    std::printf("%s\t%s\t%s\n", FieldName(document, i).c_str(),
                TypeName(tavex::AcroFormGetFieldType(document, i)),
                value ? WinAnsiToUtf8(value, length).c_str() : "");
  }
}

// Sets every field; prints an error line for each that fails and tells
// whether all were set.
bool Fill(EngineContext* context, EngineDocument* document,
          const std::vector<std::pair<std::string, std::string>>& assignments) {
  bool allSet = true;
  for (const auto& [name, value] : assignments) {
    std::string error;
    const auto winAnsiValue = Utf8ToWinAnsi(value);
    const uint32_t index = FindField(document, name);
    if (index == kNotFound) {
      error = "no field has this name";
    } else if (!winAnsiValue) {
      error = "the value holds characters that Windows-1252 lacks";
    } else {
      error = tavex::EngineRecover(
          context,
          [&] {
            tavex::AcroFormSetFieldValue(document, index, winAnsiValue->c_str());
            return std::string();
          },
          [&](ErrorCode code) { return ErrorText(context, code); });
    }
    if (!error.empty()) {
      std::printf("ERROR %s: %s\n", name.c_str(), error.c_str());
      allSet = false;
    }
  }
  return allSet;
}

int Usage() {
  std::fprintf(stderr,
               "usage: form-fill IN.pdf [--password P]\n"
               "       form-fill IN.pdf OUT.pdf [--password P] NAME=VALUE...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* password = "";
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--password") == 0) {
      if (i + 1 >= argc) return Usage();
      password = argv[++i];
    } else {
      positional.emplace_back(argv[i]);
    }
  }
  if (positional.empty()) return Usage();
  const std::string source = positional[0];
  const bool filling = positional.size() >= 2;
  std::vector<std::pair<std::string, std::string>> assignments;
  for (size_t i = 2; i < positional.size(); ++i) {
    const size_t equals = positional[i].find('=');
    if (equals == std::string::npos) return Usage();
    assignments.emplace_back(positional[i].substr(0, equals), positional[i].substr(equals + 1));
  }

  EngineContext* context = tavex::CreateEngineContext();
  EngineDocument* document = nullptr;
  // The file an engine error is reported for.
  std::string stage = source;
  const int status = tavex::EngineRecover(
      context,
      [&] {
        document = tavex::DocOpenFile(context, source.c_str());
        if (tavex::DocIsEncrypted(document) &&
            tavex::DocCheckTypedPassword(document, password) == 0) {
          std::printf("ERROR %s: the password does not open the file\n", source.c_str());
          return 1;
        }
        if (!filling) {
          List(document);
          return 0;
        }
        if (!Fill(context, document, assignments)) return 1;
        stage = positional[1];
        tavex::DocSaveToFile(document, positional[1].c_str());
        std::printf("OK\n");
        return 0;
      },
      [&](ErrorCode code) {
        std::printf("ERROR %s: %s\n", stage.c_str(), ErrorText(context, code).c_str());
        return 1;
      });
  tavex::DocFree(document);
  tavex::DestroyEngineContext(context);
  return status;
}
