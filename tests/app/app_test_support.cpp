#include "app_test_support.h"

#include <stdexcept>

#include "support/engine_fixture.h"
#include "support/pdf_builder.h"

namespace vantrel::test {

void WriteSamplePdf(const std::string& path) {
  tavex::test::WriteFileBytes(
      path, tavex::test::BuildPdf(tavex::test::OnePageDocument("0 0 1 rg 10 10 50 50 re f\n")));
}

void WriteEncryptedPdf(const std::string& path, const std::string& userPassword,
                       const std::string& ownerPassword) {
  const std::string plain = path + ".plain";
  WriteSamplePdf(plain);
  int status = 0;
  tavex::test::RunCommand("qpdf --encrypt '" + userPassword + "' '" + ownerPassword +
                              "' 128 --use-aes=y -- '" + plain + "' '" + path + "'; rm -f '" + plain + "'",
                          &status);
  if (status != 0) throw std::runtime_error("qpdf could not encrypt " + path);
}

bool ScriptedPrompter::PromptPassword(const std::string& caption, const std::string& text,
                                      std::string& value) {
  prompts.push_back(caption + ": " + text);
  shownValues.push_back(value);
  if (answers.empty()) return false;
  const Answer answer = answers.front();
  answers.pop_front();
  if (answer.ok) value = answer.text;
  return answer.ok;
}

std::vector<DirectoryEntry> ScriptedLister::List(const std::string& folder) {
  const auto found = folders.find(folder);
  return found == folders.end() ? std::vector<DirectoryEntry>{} : found->second;
}

WorkerHarness::WorkerHarness(bool scriptedFolders) {
  DirectoryLister* lister = scriptedFolders ? static_cast<DirectoryLister*>(&scriptedLister)
                                            : static_cast<DirectoryLister*>(&posixLister);
  worker = std::make_unique<TProcessPDFThread>(
      WorkerServices{&synchronizer, &prompter, &clock, lister});
  worker->OnMessage = [this](const std::string& line) {
    log.push_back(line);
    if (onLog) onLog(line);
  };
  worker->OnFileChange = [this](const std::string& name) { filesShown.push_back(name); };
}

std::vector<std::string> WorkerHarness::LinesStartingWith(const std::string& prefix) const {
  std::vector<std::string> lines;
  for (const std::string& line : log) {
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

bool SaveUnchanged(TPDFLibrary&, TPDFDocument&, TWorkOption&, TProcessPDFThread&) { return true; }

}  // namespace vantrel::test
