// Helpers of the program's tests: small PDF files, and a worker whose
// services are scripted.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/worker/posix_services.h"
#include "app/worker/process_pdf_thread.h"
#include "app/worker/worker_services.h"

namespace vantrel::test {

// A valid one-page PDF file written at path.
void WriteSamplePdf(const std::string& path);
// The sample encrypted by qpdf with 128-bit AES (revision 4) and the given passwords.
void WriteEncryptedPdf(const std::string& path, const std::string& userPassword,
                       const std::string& ownerPassword);

class ScriptedPrompter : public PasswordPrompter {
 public:
  // Each answer: the text typed and OK, or Cancel when ok is false.
  struct Answer {
    std::string text;
    bool ok;
  };
  std::deque<Answer> answers;
  std::vector<std::string> prompts;  // the text of each prompt
  std::vector<std::string> shownValues;  // the value shown filled in
  bool PromptPassword(const std::string& caption, const std::string& text,
                      std::string& value) override;
};

class FixedClock : public Clock {
 public:
  std::string DateTimeText() override { return "T"; }
};

// Folders as a map from a path ending in "/" to its entries.
class ScriptedLister : public DirectoryLister {
 public:
  std::map<std::string, std::vector<DirectoryEntry>> folders;
  std::vector<DirectoryEntry> List(const std::string& folder) override;
};

// A worker on scripted services that records its log lines and the files
// it shows; onLog may act on each line as it comes (press Stop, say).
struct WorkerHarness {
  // With scriptedFolders the walk lists scriptedLister's folders, else the
  // real ones.
  explicit WorkerHarness(bool scriptedFolders = false);
  // Runs the worker in this thread.
  void Run() { worker->Execute(); }
  // The log lines that start with prefix.
  std::vector<std::string> LinesStartingWith(const std::string& prefix) const;

  InlineSynchronizer synchronizer;
  ScriptedPrompter prompter;
  FixedClock clock;
  ScriptedLister scriptedLister;
  PosixDirectoryLister posixLister;
  std::unique_ptr<TProcessPDFThread> worker;
  std::vector<std::string> log;
  std::vector<std::string> filesShown;
  std::function<void(const std::string&)> onLog;
};

// An OnProcess that changes nothing but asks for the document to be saved.
bool SaveUnchanged(TPDFLibrary&, TPDFDocument&, TWorkOption&, TProcessPDFThread&);

}  // namespace vantrel::test
