// Saving: the preparation every writer relies on, the choice of writer and
// the file and memory entry points.
#include "engine/core/save/save.h"

#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/base/file_replacement_detail.h"
#include "engine/core/base/stream_file_detail.h"
#include "engine/core/objects/cos_put.h"
#include "engine/core/save/save_common.h"
#include "engine/core/base/well_known_names.h"

namespace tavex {
namespace {

void EnsureInfo(EngineDocument* document) {
  if (document->info->kind == kCosDict) return;
  CosObject* info = CosNewDict(document, 1, 1);
  document->info = info;
  CosDictPutOrFree(info, kNameProducer,
                   CosNewString(document, 0, kEngineProducer, sizeof kEngineProducer - 1));
}

// Documents marked to be saved linearized; the object-stream option has its
// own entry into the linearized writer.
void WriteLinearized(EngineDocument* document, EngineStream* output) {
  (document->objectStreams ? DocWriteLinearizedObjStm : DocWriteLinearized)(document, output);
}

// Hands the file to the system's viewer: xdg-open with the path as its one
// argument, no shell. The caller never waits for the viewer; a detached
// thread reaps it. (Forking first would be unsafe in a program with other
// threads.) A thread that cannot be made raises 1 "Other Error"; the viewer
// is then reaped when the program ends.
void OpenInViewer(EngineContext* context, const char* path) {
  char* const argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(path), nullptr};
  pid_t viewer = 0;
  if (posix_spawnp(&viewer, "xdg-open", nullptr, nullptr, argv, environ) != 0) return;
  EngineTry(
      context,
      [&] {
        std::thread([viewer] {
          int status = 0;
          while (waitpid(viewer, &status, 0) < 0 && errno == EINTR) {
          }
        }).detach();
      },
      [] {});
}

}  // namespace

void DocSave(EngineDocument* document, EngineStream* output) {
  SaveRequireCatalog(document);
  // Fonts, then created form fields, XFA removal and the form redraw script.
  for (const DocumentExtension& extension : document->extensions) {
    if (extension.prepareSave) extension.prepareSave(document);
  }
  EnsureInfo(document);
  const DocumentExtension& signing = document->extensions[kLayerSigning];
  if (document->signOnSave && signing.writeSigned) {
    signing.writeSigned(document, output);
  } else if (document->signOnSave) {
    DocWriteClassic(document, output);
  } else if (document->saveLinearized) {
    WriteLinearized(document, output);
  } else if (document->objectStreams) {
    DocWriteCompressed(document, output);
  } else {
    DocWriteClassic(document, output);
  }
}

void DocSaveToFile(EngineDocument* document, const char* path) {
  SaveRequireCatalog(document);
  {
    FileReplacement replacement(document->context);
    DocSave(document, replacement.Open(path));
    replacement.Commit();
  }
  if (document->openAfterSave) OpenInViewer(document->context, path);
}

void DocSaveToDescriptor(EngineDocument* document, int descriptor) {
  EngineContext* context = document->context;
  SaveRequireCatalog(document);
  const int duplicate = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (duplicate < 0) RaiseSystemError(context, err::kCannotCreateFile, errno);
  StreamFile* file = StreamFileOnDescriptor(context, duplicate);
  EngineStream* output = EngineTry(
      context, [&] { return StreamOpenOnFile(context, file); },
      [&] { EngineRecover(context, [&] { StreamFileClose(file); }, [](ErrorCode) {}); });
  output->file.owns = 1;
  EngineTry(
      context, [&] { DocSave(document, output); },
      // The save's own error is the one reported.
      [&] { EngineRecover(context, [&] { StreamClose(output); }, [](ErrorCode) {}); });
  StreamClose(output);
}

uint8_t* DocSaveToMemory(EngineDocument* document, uint32_t& size) {
  EngineContext* context = document->context;
  EngineStream* output = StreamNewMemory(context, 0);
  EngineTry(
      context, [&] { DocSave(document, output); }, [&] { StreamClose(output); });
  uint8_t* bytes = output->memory.data;
  size = output->memory.size;
  output->memory.data = nullptr;
  StreamClose(output);
  return bytes;
}

}  // namespace tavex
