// The classic writer: every object at top level, a cross-reference table
// and a trailer.
#include "engine/core/save/save.h"
#include "engine/core/save/save_common.h"
#include "engine/core/base/writers.h"
#include "engine/core/objects/xref.h"

namespace tavex {
namespace {

// One 20-byte table row: ten digits of offset, five of generation, the
// state letter and CR LF. A generation of 65535 is written as 00000.
void FormatRow(char* row, uint32_t offset, uint32_t generation, bool inUse) {
  if (generation == 65535) generation = 0;
  for (int i = 9; i >= 0; --i, offset /= 10) row[i] = static_cast<char>('0' + offset % 10);
  row[10] = ' ';
  for (int i = 15; i >= 11; --i, generation /= 10) row[i] = static_cast<char>('0' + generation % 10);
  row[16] = ' ';
  row[17] = inUse ? 'n' : 'f';
  row[18] = '\r';
  row[19] = '\n';
}

void WriteTable(EngineDocument* document, EngineStream* output) {
  char text[32];
  StreamWrite(output, "xref\r\n0 ", 8);
  StreamWriteString(output, IntegerToText(static_cast<int32_t>(document->xrefCount), text));
  StreamWrite(output, "\r\n0000000000 65535 f\r\n", 22);
  constexpr uint32_t kRowsPerWrite = 256;
  char rows[20 * kRowsPerWrite];
  uint32_t pending = 0;
  for (uint32_t i = 1; i < document->xrefCount; ++i) {
    const XrefEntry& entry = document->xrefTable[i];
    const bool inUse = entry.state != kXrefFree;
    FormatRow(rows + 20 * pending, inUse ? static_cast<uint32_t>(entry.offset) : 0,
              entry.generation, inUse);
    if (++pending == kRowsPerWrite) {
      StreamWrite(output, rows, sizeof rows);
      pending = 0;
    }
  }
  StreamWrite(output, rows, 20 * pending);
}

void WriteTrailer(EngineStream* output, CosObject* trailer, uint32_t tableOffset) {
  char text[32];
  StreamWrite(output, "trailer\r\n", 9);
  CosWrite(trailer, output);
  StreamWrite(output, "\r\nstartxref\r\n", 13);
  StreamWriteString(output, IntegerToText(static_cast<int32_t>(tableOffset), text));
  StreamWrite(output, "\r\n%%EOF", 7);
}

}  // namespace

void SaveWriteClassicEnd(EngineDocument* document, EngineStream* output, CosObject* trailer,
                         uint32_t tableOffset) {
  WriteTable(document, output);
  WriteTrailer(output, trailer, tableOffset);
}

void DocWriteClassic(EngineDocument* document, EngineStream* output) {
  EngineContext* context = document->context;
  SaveRequireCatalog(document);
  SaveGatherObjects(document, document->compactOnSave);
  SaveSecurity security;
  SaveChooseSecurity(document, security);
  CosObject* trailer = nullptr;
  EngineFinally(
      context,
      [&] {
        SaveMakeEncryptDict(document, security);
        SaveWriteHeader(document, output);
        for (uint32_t i = 1; i < document->xrefCount; ++i) {
          if (document->xrefTable[i].state == kXrefFree) continue;
          CosObject* object = SaveLoadObject(document, i);
          // Loading an object stream installs its members and frees its own
          // entry.
          XrefEntry& entry = document->xrefTable[i];
          if (entry.state == kXrefFree) continue;
          entry.offset = StreamTell(output);
          SaveWriteObject(document, output, security, object, i, entry.generation);
        }
        // Built after the objects: loading an object stream of the source
        // may have shortened the table.
        trailer = SaveBuildTrailer(document, security);
        SaveWriteClassicEnd(document, output, trailer, StreamTell(output));
      },
      [&] {
        CosFree(trailer);
        SaveReleaseSecurity(document, security);
      });
}

}  // namespace tavex
