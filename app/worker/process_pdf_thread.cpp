#include "app/worker/process_pdf_thread.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "app/common/exception.h"
#include "app/objects/pdf_document.h"
#include "app/objects/pdf_library.h"
#include "app/worker/commit_stamped_file.h"
#include "app/worker/file_identity.h"
#include "app/worker/stamped_copy.h"
#include "engine/core/base/secure_zero.h"

namespace vantrel {
namespace {

// Times the user is asked for one file's password before it is given up.
constexpr int kPasswordPrompts = 3;

void Wipe(std::string& secret) {
  tavex::SecureZero(secret.data(), secret.size());
  secret.clear();
}

bool IsHidden(const std::string& name) { return !name.empty() && name[0] == '.'; }

// "*.pdf" without regard to case.
bool HasPdfExtension(const std::string& name) {
  if (name.size() < 4) return false;
  static constexpr char kExtension[] = ".pdf";
  for (size_t n = 0; n < 4; ++n) {
    char c = name[name.size() - 4 + n];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kExtension[n]) return false;
  }
  return true;
}

// The file the worker may open for name: a regular file, or what a link to
// one names. Anything else (a pipe or a device would block the run for
// ever) raises EInOutError with the reason.
std::string RegularFile(const std::string& name, FileOperations& files) {
  struct stat info {};
  if (const int error = files.Stat(name.c_str(), &info)) {
    throw EInOutError("Cannot open " + name + ": " + std::strerror(error));
  }
  if (!S_ISREG(info.st_mode)) {
    throw EInOutError("Cannot open " + name + ": " +
                      (S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "Not a regular file"));
  }
  return ResolveLinks(name);
}

// Opens the file for the engine, which reads it whole at once, and answers
// the file as its descriptor showed it just before the read: what the
// commit must still find under the name. beforeRead sees it first and may
// refuse it by raising.
struct stat LoadSource(TPDFDocument& document, const std::string& path, FileOperations& files,
                       const std::function<void(const struct stat&)>& beforeRead) {
  int descriptor = -1;
  if (const int error = files.OpenForReading(path.c_str(), descriptor)) {
    throw EInOutError("Cannot open " + path + ": " + std::strerror(error));
  }
  struct Closer {
    FileOperations& files;
    int descriptor;
    ~Closer() { files.Close(descriptor); }
  } closer{files, descriptor};
  struct stat info {};
  if (const int error = files.StatDescriptor(descriptor, &info)) {
    throw EInOutError("Cannot open " + path + ": " + std::strerror(error));
  }
  beforeRead(info);
  const FileIdentity read(info);
  try {
    document.LoadFromDescriptor(descriptor);
  } catch (const std::exception&) {
    // A file that another program rewrote while it was read (cut short by
    // a copy over it, say) fails for that reason, not for what the engine
    // made of the part it read.
    struct stat now {};
    if (files.StatDescriptor(descriptor, &now) == 0 && !read.Unchanged(now)) {
      throw EInOutError(ChangedDuringTheRun(path));
    }
    throw;
  }
  return info;
}

}  // namespace

TProcessPDFThread::TProcessPDFThread(const WorkerServices& services) : services_(services) {}

TProcessPDFThread::~TProcessPDFThread() {
  Wipe(LastPassword);
  Wipe(DefaultPassword);
}

void TProcessPDFThread::Resume() {
  std::thread([this] {
    Execute();
    if (freeOnTerminate_) delete this;
  }).detach();
}

void TProcessPDFThread::Synchronize(void (TProcessPDFThread::*step)()) {
  services_.synchronizer->Synchronize([this, step] { (this->*step)(); });
}

void TProcessPDFThread::DoMessage() {
  if (OnMessage) OnMessage(Message);
}

void TProcessPDFThread::DoFileChange() {
  if (OnFileChange) OnFileChange(FileName);
}

void TProcessPDFThread::DoFinish() {
  if (Form) Form->Thread = nullptr;
  if (OnFinish) OnFinish();
}

void TProcessPDFThread::AskPassword() {
  std::string value = LastPassword;
  PasswordAccepted =
      services_.prompter &&
      services_.prompter->PromptPassword(
          "Password Request", "File " + FileName + " is protected. Please enter password.", value);
  if (PasswordAccepted) LastPassword = value;
  Wipe(value);
}

void TProcessPDFThread::SyncPoint() {}

void TProcessPDFThread::Log(const std::string& line) {
  Message = line;
  Synchronize(&TProcessPDFThread::DoMessage);
}

void TProcessPDFThread::ShowFile(const std::string& name) {
  FileName = name;
  Synchronize(&TProcessPDFThread::DoFileChange);
}

void TProcessPDFThread::Execute() {
  try {
    Log("Process started [" + services_.clock->DateTimeText() + "]");
    ShowFile("");
    freeOnTerminate_ = true;
    if (SingleFile) {
      ProcessFile(SourceFile);
    } else {
      ProcessFolder(SourceFolder);
    }
    ShowFile("");
    Log("Process finished [" + services_.clock->DateTimeText() + "]");
  } catch (...) {
    // The run ends here; the window still learns that it is over.
  }
  try {
    Synchronize(&TProcessPDFThread::DoFinish);
  } catch (...) {
    // Nothing is left to tell it to.
  }
}

void TProcessPDFThread::ProcessFolder(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  // The whole listing is read first: the stamped copies renamed into the
  // folder must not be met again by a scan still in progress.
  std::vector<DirectoryEntry> entries;
  if (const int error = services_.lister->List(folder, entries)) {
    // A folder that is missing or unreadable is a failure, not an empty run.
    Log("Error: Cannot read folder " + folder + ": " + std::strerror(error));
    return;
  }
  if (ProcessSubfolders) {
    for (const DirectoryEntry& entry : entries) {
      // A folder reached through a link is not entered: it may lead back
      // up the tree or out of it.
      if (entry.kind == EntryKind::kDirectory && !IsHidden(entry.name)) {
        ProcessFolder(folder + entry.name + "/");
      }
      if (Terminated()) return;
    }
  }
  for (const DirectoryEntry& entry : entries) {
    // Only regular files: a pipe or device named "*.pdf" would block the
    // run for ever.
    const bool regular =
        entry.kind == EntryKind::kRegularFile || entry.kind == EntryKind::kLinkToRegularFile;
    if (regular && HasPdfExtension(entry.name)) ProcessFile(folder + entry.name);
    if (Terminated()) return;
  }
}

bool TProcessPDFThread::Unlock(TPDFDocument& document) {
  if (!document.IsEncrypted() || document.CheckPassword("") ||
      document.CheckPassword(DefaultPassword)) {
    return true;
  }
  if (!RequestPasswords) return false;
  if (!LastPassword.empty() && document.CheckPassword(LastPassword)) return true;
  // Cancel ends the asking at once.
  for (int prompt = 0; prompt < kPasswordPrompts; ++prompt) {
    Synchronize(&TProcessPDFThread::AskPassword);
    if (!PasswordAccepted) return false;
    if (document.CheckPassword(LastPassword)) return true;
  }
  return false;
}

void TProcessPDFThread::CheckReadsBack(TPDFLibrary& library, const std::string& copy,
                                       int pages) {
  try {
    TPDFDocument document(library);
    document.LoadFromFile(copy);
    // The copy keeps the source's passwords: one of those tried on the
    // source opens it without asking again.
    const bool unlocked = !document.IsEncrypted() || document.CheckPassword("") ||
                          document.CheckPassword(DefaultPassword) ||
                          (!LastPassword.empty() && document.CheckPassword(LastPassword));
    if (!unlocked) throw Exception("none of the source's passwords opens it");
    const int copyPages = document.GetPageCount();
    if (copyPages != pages) {
      throw Exception(std::to_string(copyPages) + " pages instead of " + std::to_string(pages));
    }
    // Not only what the pages reach: an object no reader can parse
    // anywhere in the copy keeps the source as it is.
    document.ParseAllObjects();
  } catch (const std::exception& error) {
    throw Exception("The stamped copy does not read back: " + std::string(error.what()));
  }
}

void TProcessPDFThread::ProcessFile(const std::string& name) {
  Synchronize(&TProcessPDFThread::SyncPoint);
  ShowFile(name);
  Log("Try to open " + name);
  try {
    // Declared in this order so the document goes before its library.
    std::unique_ptr<TPDFLibrary> library;
    std::unique_ptr<TPDFDocument> document;
    // A link to a PDF: the file it names is stamped and replaced, and the
    // link stays a link.
    const std::string target = RegularFile(name, *services_.files);
    library = std::make_unique<TPDFLibrary>();
    document = std::make_unique<TPDFDocument>(*library);
    const struct stat readInfo =
        LoadSource(*document, target, *services_.files, [&](const struct stat& info) {
          if (const std::string* first = stamped_.Find(info)) {
            throw EFileLeftAsItIs(name + " is " + *first +
                                  ", stamped already in this run; left as it is");
          }
        });
    const FileIdentity read(readInfo);
    if (!Unlock(*document)) {
      Log("Unknow Password. Work with file aborted");
      return;
    }
    const bool stamped = OnProcess && OnProcess(*library, *document, Option, *this);
    // Any failure from here on removes the copy as the block is left.
    std::optional<StampedCopy> copy;
    int pages = 0;
    if (stamped) {
      pages = document->GetPageCount();
      copy.emplace(target, *services_.files);
      document->SaveToDescriptor(copy->Descriptor());
      // The disk catches up while the copy is read back.
      services_.files->StartWriteBack(copy->Descriptor());
    }
    document->Close();
    if (stamped) {
      CheckReadsBack(*library, copy->Path(), pages);
      CommitStampedFile(target, *copy, CreateBackup, read, *services_.files);
      stamped_.Add(name, readInfo);
      // What the name now holds, for a link to it met later.
      struct stat now {};
      if (services_.files->StatDescriptor(copy->Descriptor(), &now) == 0) stamped_.Add(name, now);
    }
    Log("Done.");
  } catch (const EFileLeftAsItIs& notice) {
    Log(notice.what());
  } catch (const std::exception& error) {
    Log(std::string("Error: ") + error.what());
  }
}

}  // namespace vantrel
