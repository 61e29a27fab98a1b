#include "app/worker/process_pdf_thread.h"

#include <exception>
#include <memory>
#include <thread>

#include "app/objects/pdf_document.h"
#include "app/objects/pdf_library.h"
#include "app/worker/commit_stamped_file.h"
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
  const std::vector<DirectoryEntry> entries = services_.lister->List(folder);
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
    const std::string target = ResolveLinks(name);
    library = std::make_unique<TPDFLibrary>();
    document = std::make_unique<TPDFDocument>(*library);
    document->LoadFromFile(target);
    if (!Unlock(*document)) {
      Log("Unknow Password. Work with file aborted");
      return;
    }
    const bool stamped = OnProcess && OnProcess(*library, *document, Option, *this);
    if (stamped) {
      const std::string copy = target + ".tmp";
      CreatePrivateFile(copy);
      document->SaveToFile(copy);
    }
    document->Close();
    if (stamped) CommitStampedFile(target, CreateBackup, *services_.files);
    Log("Done.");
  } catch (const std::exception& error) {
    Log(std::string("Error: ") + error.what());
  }
}

}  // namespace vantrel
