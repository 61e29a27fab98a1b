#include "app/objects/pdf_document.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include "app/objects/pdf_exception.h"
#include "app/objects/pdf_library.h"
#include "app_test_support.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"

namespace vantrel {
namespace {

using tavex::test::ScratchDir;

int OpenDescriptors() {
  int count = 0;
  if (DIR* folder = opendir("/proc/self/fd")) {
    while (readdir(folder)) ++count;
    closedir(folder);
  }
  return count;
}

std::string MessageOfLoading(const std::string& path) {
  TPDFLibrary library;
  TPDFDocument document(library);
  try {
    document.LoadFromFile(path);
  } catch (const EPDFException& error) {
    // The document is released below with no engine document left to
    // free twice.
    return error.what();
  }
  return "";
}

// Engine errors raised with no engine frame open arrive as EPDFException
// with the category and message; the document that failed to load is then
// released once.
TEST(PdfDocumentTest, LoadFailuresArriveAsExceptions) {
  ScratchDir scratch;
  tavex::test::WriteFileBytes(scratch.File("broken.pdf"), "%PDF-1.4\nnot a pdf at all\n");
  EXPECT_EQ(MessageOfLoading(scratch.File("missing.pdf")), "General Level ( Cannot Open File )");
  EXPECT_NE(MessageOfLoading(scratch.File("broken.pdf")), "");
}

// A failed system call is named in the text; the next error on the same
// library, with no system call behind it, is not.
TEST(PdfDocumentTest, AFullDiskIsNamedInTheMessage) {
  ScratchDir scratch;
  test::WriteSamplePdf(scratch.File("a.pdf"));
  TPDFLibrary library;
  TPDFDocument document(library);
  document.LoadFromFile(scratch.File("a.pdf"));
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  std::string message;
  try {
    document.SaveToDescriptor(full);
  } catch (const EPDFException& error) {
    message = error.what();
  }
  close(full);
  EXPECT_EQ(message, "General Level ( Cannot Save Buffer To File: No space left on device )");
  try {
    document.LoadFromFile(scratch.File("missing.pdf"));
  } catch (const EPDFException& error) {
    message = error.what();
  }
  EXPECT_EQ(message, "General Level ( Cannot Open File )");
}

TEST(PdfDocumentTest, PasswordsAndPageCount) {
  ScratchDir scratch;
  test::WriteEncryptedPdf(scratch.File("locked.pdf"), "user", "owner");
  TPDFLibrary library;
  TPDFDocument document(library);
  document.LoadFromFile(scratch.File("locked.pdf"));
  EXPECT_TRUE(document.IsEncrypted());
  EXPECT_FALSE(document.CheckPassword(""));
  EXPECT_FALSE(document.CheckPassword("wrong"));
  EXPECT_TRUE(document.CheckPassword("owner"));
  EXPECT_TRUE(document.CheckPassword("user"));
  EXPECT_EQ(document.GetPageCount(), 1);
  EXPECT_EQ(document.Compress, true);
  EXPECT_EQ(document.Resolution, 72);
}

// Saving keeps the document loaded; Close then releases the source file.
TEST(PdfDocumentTest, CloseReleasesTheSource) {
  ScratchDir scratch;
  test::WriteSamplePdf(scratch.File("a.pdf"));
  const int before = OpenDescriptors();
  TPDFLibrary library;
  TPDFDocument document(library);
  document.LoadFromFile(scratch.File("a.pdf"));
  document.Resolution = 300;
  document.SaveToFile(scratch.File("a.pdf.tmp"));
  EXPECT_EQ(document.GetPageCount(), 1);
  document.Close();
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(document.Resolution, 72);
  EXPECT_EQ(document.GetPageCount(), 0);
  int status = 0;
  tavex::test::RunCommand("qpdf --check '" + scratch.File("a.pdf.tmp") + "' >/dev/null", &status);
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace vantrel
