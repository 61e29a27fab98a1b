// The worker of one stamping run: walks the chosen file or folder, opens
// and unlocks each PDF, hands it to OnProcess, saves the result beside the
// source, replaces the source and reports every step as a log line.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "app/worker/file_operations.h"
#include "app/worker/stamped_files.h"
#include "app/worker/vantrel_main_form.h"
#include "app/worker/work_option.h"
#include "app/worker/worker_services.h"

namespace vantrel {

class TPDFLibrary;
class TPDFDocument;
class TProcessPDFThread;

// The services one run uses; each must outlive the worker.
struct WorkerServices {
  Synchronizer* synchronizer;
  PasswordPrompter* prompter;  // null: every prompt is cancelled
  Clock* clock;
  DirectoryLister* lister;
  FileOperations* files = &SystemFileOperations();
};

using ProcessEvent =
    std::function<bool(TPDFLibrary&, TPDFDocument&, TWorkOption&, TProcessPDFThread&)>;

class TProcessPDFThread {
 public:
  // Created suspended: the window fills the fields, then calls Resume.
  explicit TProcessPDFThread(const WorkerServices& services);
  // Wipes the passwords.
  ~TProcessPDFThread();
  TProcessPDFThread(const TProcessPDFThread&) = delete;
  TProcessPDFThread& operator=(const TProcessPDFThread&) = delete;

  // Runs Execute in a thread of its own; the object releases itself when
  // the run has ended.
  void Resume();
  // Sets the terminate flag: the walk stops after the entry in progress.
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  // The run, in the calling thread.
  void Execute();
  void ProcessFolder(std::string folder);
  void ProcessFile(const std::string& name);

  // Text of the next log line.
  std::string Message;
  std::function<void(const std::string&)> OnMessage;
  std::function<void(const std::string&)> OnFileChange;
  std::function<void()> OnFinish;
  TWorkOption Option;
  // The text of the run's last password prompt; tried on every later
  // encrypted file of the run before asking again.
  std::string LastPassword;
  bool PasswordAccepted = false;
  // The file in progress; empty at the start and at the end of the run.
  std::string FileName;
  bool SingleFile = false;
  bool ProcessSubfolders = false;
  std::string SourceFile;
  std::string SourceFolder;
  bool RequestPasswords = true;
  std::string DefaultPassword;
  bool CreateBackup = false;
  // Processes one unlocked document in the worker; true = save it. An
  // EFileLeftAsItIs it raises leaves the file untouched, its message
  // logged in place of "Done.".
  ProcessEvent OnProcess;
  TVantrelMainForm* Form = nullptr;

 private:
  // Steps run in the user-interface thread.
  void DoMessage();
  void DoFileChange();
  void DoFinish();
  void AskPassword();
  void SyncPoint();

  void Log(const std::string& line);
  void ShowFile(const std::string& name);
  bool Unlock(TPDFDocument& document);
  // Raises unless the saved copy opens in the engine, unlocks with a
  // password this run knows and has the source's number of pages: a
  // "Done." always means a file that reads back.
  void CheckReadsBack(TPDFLibrary& library, const std::string& copy, int pages);
  void Synchronize(void (TProcessPDFThread::*step)());

  WorkerServices services_;
  // A file is stamped at most once in a run, under whichever name it is
  // met first.
  StampedFiles stamped_;
  std::atomic<bool> terminated_ = false;
  bool freeOnTerminate_ = false;
};

}  // namespace vantrel
