// The form-fill development tool: listing a form's fields in UTF-8, filling
// them from UTF-8 arguments, its error lines and exit status, and
// encrypted forms.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/engine_fixture.h"
#include "support/pdf_builder.h"
#include "tests/forms/loaded/real_shapes_form.h"

namespace tavex {
namespace {

// Fixture around the built form-fill executable: each test gets a scratch copy of the real-shapes
// form with one extra text field, and runs the tool on it through the shell.
class FormFillToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    struct stat info {};
    // Every test runs the executable, so a build without it skips the test instead of failing it.
    if (stat(Tool().c_str(), &info) != 0) GTEST_SKIP() << "form-fill is not built";
    // One more field, whose UTF-16 name Windows-1252 cannot hold: 中文.
    test::PdfBuild build = test::RealShapesForm();
    // Objects 3 and 4 are the page and the AcroForm; both arrays end in "20 0 R]" (7 characters),
    // so the replacement adds object 23 to the page's Annots and to the form's Fields.
    for (test::PdfObject& object : build.objects) {
      if (object.number == 3 || object.number == 4) {
        object.body.replace(object.body.find("20 0 R]"), 7, "20 0 R 23 0 R]");
      }
    }
    // The added field is its own widget on page 3, so it is both listed and drawn; its value is x.
    build.objects.push_back({23, "<< /T <FEFF4E2D6587> /FT /Tx /V (x) /Subtype /Widget /P 3 0 R "
                                 "/Rect [10 20 110 40] >>"});
    form = test::WriteFixture(scratch.path(), "form.pdf", test::BuildPdf(build));
  }
  static std::string Tool() { return std::string(VANTREL_BUILD_DIR) + "/bench/form-fill"; }
  std::string Run(const std::string& arguments, int* status) {
    // 2>&1 merges standard error into the returned text, so error lines are compared like normal
    // output; the exit status goes to status.
    return test::RunCommand(Tool() + " " + arguments + " 2>&1", status);
  }
  test::ScratchDir scratch;
  std::string form;
};

// One tab-separated name, type and value line per field, in Fields order; shared and agree have
// two widgets each but give one line.
TEST_F(FormFillToolTest, ListsEveryFieldOnceInUtf8) {
  int status = -1;
  EXPECT_EQ(Run("'" + form + "'", &status),
            "shared\ttext\told\n"
            "agree\tcheckbox\tOff\n"
            "person.first\ttext\t\n"
            "Gr\u00f6\u00dfe\ttext\tM\n"
            "colour\tlist\tr\n"
            "city\tcombo\tK\u00f6ln\n"
            "\u4e2d\u6587\ttext\tx\n");
  EXPECT_EQ(status, 0);
}

TEST_F(FormFillToolTest, FillsFromUtf8AndSaves) {
  const std::string out = scratch.File("filled.pdf");
  int status = -1;
  EXPECT_EQ(Run("'" + form + "' '" + out +
                    "' 'shared=\u20ac5 \u201cq\u201d' agree=Yes 'person.first=Zo\u00eb' "
                    "'Gr\u00f6\u00dfe=XL' colour=g 'city=M\u00fcnchen' '\u4e2d\u6587=y'",
                &status),
            "OK\n");
  EXPECT_EQ(status, 0);
  int check = -1;
  // qpdf --check exits 0 only when it finds the saved file's structure sound.
  const std::string report = test::RunCommand("qpdf --check '" + out + "' 2>&1", &check);
  EXPECT_EQ(check, 0) << report;
  EXPECT_EQ(Run("'" + out + "'", &status),
            "shared\ttext\t\u20ac5 \u201cq\u201d\n"
            "agree\tcheckbox\tYes\n"
            "person.first\ttext\tZo\u00eb\n"
            "Gr\u00f6\u00dfe\ttext\tXL\n"
            "colour\tlist\tg\n"
            "city\tcombo\tM\u00fcnchen\n"
            "\u4e2d\u6587\ttext\ty\n");
}

// Every field that cannot be set has its line; nothing is written then.
TEST_F(FormFillToolTest, ErrorsNameTheFieldAndWriteNothing) {
  const std::string out = scratch.File("never.pdf");
  // Each case pairs a failing assignment with the exact line the tool should print.
  const struct {
    const char* assignment;
    const char* line;
  } cases[] = {
      {"nosuch=1", "ERROR nosuch: no field has this name\n"},
      {"'shared=\u4e2d'", "ERROR shared: the value holds characters that Windows-1252 lacks\n"},
  };
  for (const auto& c : cases) {
    int status = -1;
    // agree=Yes is valid and comes before the failing assignment, yet the output stays empty: no
    // partial fill is written.
    EXPECT_EQ(Run("'" + form + "' '" + out + "' agree=Yes " + c.assignment, &status), c.line);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(test::ReadFileBytes(out), "");
  }
  int status = -1;
  const std::string missing = scratch.File("missing.pdf");
  EXPECT_EQ(Run("'" + missing + "'", &status),
            "ERROR " + missing + ": General Level ( Cannot Open File )\n");
  EXPECT_EQ(status, 1);
  // With no arguments the exit status is 2, kept apart from the status 1 used for field and file
  // errors.
  Run("", &status);
  EXPECT_EQ(status, 2);
}

TEST_F(FormFillToolTest, OpensEncryptedFormsWithThePassword) {
  const std::string encrypted = scratch.File("encrypted.pdf");
  // The user password is user and the owner password is owner, with 128-bit AES.
  test::RunCommand("qpdf --encrypt user owner 128 --use-aes=y -- '" + form + "' '" + encrypted + "'");
  int status = -1;
  const std::string listing = Run("'" + encrypted + "' --password user", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(listing.substr(0, listing.find('\n')), "shared\ttext\told");
  EXPECT_EQ(Run("'" + encrypted + "' --password wrong", &status),
            "ERROR " + encrypted + ": the password does not open the file\n");
  EXPECT_EQ(status, 1);
  const std::string out = scratch.File("filled.pdf");
  EXPECT_EQ(Run("'" + encrypted + "' '" + out + "' --password user shared=new", &status), "OK\n");
  // 16 is the length of "shared\ttext\tnew\n" (6+1+4+1+3+1), so only the first line is compared;
  // the filled copy is read back with the same password.
  EXPECT_EQ(Run("'" + out + "' --password user", &status).substr(0, 16), "shared\ttext\tnew\n");
}

}  // namespace
}  // namespace tavex
