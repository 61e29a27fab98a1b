#include "support/object_dump.h"

#include <cstdio>
#include <fstream>

#include "engine/core/objects/xref.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"

namespace tavex::test {
namespace {

void Hex(std::string& out, const uint8_t* bytes, uint32_t length) {
  static const char digits[] = "0123456789abcdef";
  for (uint32_t i = 0; i < length; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
}

std::string JsonText(const char* text) {
  std::string out = "\"";
  for (const char* p = text; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void Dump(std::string& out, CosObject* object) {
  EngineContext* context = CosContext(object);
  switch (object->kind) {
    case kCosNull:
      out += "null";
      break;
    case kCosInteger:
      out += std::to_string(object->integer);
      break;
    case kCosReal: {
      char text[64];
      std::snprintf(text, sizeof text, "%.10g", object->real);
      out += text;
      break;
    }
    case kCosBoolean:
      out += object->boolean ? "true" : "false";
      break;
    case kCosName:
      out += JsonText((std::string("/") + AtomToString(context, object->name)).c_str());
      break;
    case kCosReference:
      out += "\"" + std::to_string(object->reference.number) + " " +
             std::to_string(object->reference.generation) + " R\"";
      break;
    case kCosString:
      out += "{\"s\": \"";
      Hex(out, object->string.data, object->string.length);
      out += "\"}";
      break;
    case kCosArray:
      out += "[";
      for (uint32_t i = 0; i < object->array.count; ++i) {
        if (i) out += ", ";
        Dump(out, object->array.items[i]);
      }
      out += "]";
      break;
    case kCosDict:
      out += "{";
      for (uint32_t i = 0; i < object->dict.count; ++i) {
        if (i) out += ", ";
        out += JsonText((std::string("/") + AtomToString(context, object->dict.entries[i].key)).c_str());
        out += ": ";
        Dump(out, object->dict.entries[i].value);
      }
      out += "}";
      break;
    case kCosStream: {
      out += "{\"dict\": ";
      Dump(out, object->stream.dict);
      out += ", \"data\": \"";
      EngineStream* data = object->stream.data;
      Hex(out, StreamGetBuffer(data), StreamGetSize(data));
      out += "\"}";
      break;
    }
    default:
      out += "\"?\"";
  }
}

}  // namespace

std::string DumpObjectsJson(EngineDocument* document) {
  std::string out = "{";
  bool first = true;
  for (uint32_t n = 1; n < document->xrefCount; ++n) {
    CosObject* object = CosLoadIndirect(document, n);
    if (object == CosGetNull(document)) continue;
    if (!first) out += ",\n";
    first = false;
    out += "\"" + std::to_string(n) + " " + std::to_string(object->generation) + "\": ";
    Dump(out, object);
  }
  return out + "}\n";
}

std::string CompareWithQpdf(EngineDocument* document, const std::string& path,
                            const std::string& password) {
  ScratchDir scratch;
  const std::string dump = scratch.File("engine.json");
  std::ofstream(dump) << DumpObjectsJson(document);
  std::string command = std::string("/usr/bin/python3 ") + VANTREL_SOURCE_DIR +
                        "/tests/support/oracle.py '" + path + "' '" + dump + "'";
  if (!password.empty()) command += " --password '" + password + "'";
  int status = 0;
  std::string report = RunCommand(command + " 2>&1", &status);
  if (status != 0 && report.empty()) report = "oracle failed to run: " + command;
  return status == 0 ? "" : report;
}

}  // namespace tavex::test
