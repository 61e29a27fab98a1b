// Passwords typed into the window (UTF-8) on files whose passwords qpdf
// kept in PDFDocEncoding: the default password and the prompt open them,
// and the stamped copy keeps the same security.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "app_test_support.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"
#include "support/security_oracle.h"

namespace vantrel {
namespace {

using tavex::test::RunCommand;
using tavex::test::ScratchDir;

// "Grüße" and "hôtel €" as typed.
constexpr char kUser[] = "Gr\xC3\xBC\xC3\x9F" "e";
constexpr char kOwner[] = "h\xC3\xB4tel \xE2\x82\xAC";

TEST(TypedPasswordTest, DefaultPasswordAndPromptTakeTypedText) {
  ScratchDir scratch;
  const std::string plain = scratch.File("plain.pdf");
  test::WriteSamplePdf(plain);
  using Answers = std::deque<test::ScriptedPrompter::Answer>;
  const struct {
    const char* label;
    const char* keyOptions;
    std::string defaultPassword;
    Answers answers;
    size_t prompts;
  } cases[] = {
      {"rc4-40, default password", "40", kUser, {}, 0},
      {"rc4-128, prompt", "128 --use-aes=n", "", {{kUser, true}}, 1},
      {"aes-128, owner at the prompt", "128 --use-aes=y", "", {{"wrong", true}, {kOwner, true}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = scratch.File("locked.pdf");
    int status = -1;
    RunCommand(std::string("qpdf --allow-weak-crypto --encrypt '") + kUser + "' '" + kOwner +
                   "' " + c.keyOptions + " -- '" + plain + "' '" + name + "'",
               &status);
    ASSERT_EQ(status, 0);
    const std::string encryption = tavex::test::QpdfEncryption(name, kUser);
    ASSERT_NE(encryption.find("key="), std::string::npos) << encryption;
    const std::string before = tavex::test::ReadFileBytes(name);

    test::WorkerHarness harness;
    harness.prompter.answers = c.answers;
    harness.worker->SingleFile = true;
    harness.worker->SourceFile = name;
    harness.worker->DefaultPassword = c.defaultPassword;
    harness.worker->RequestPasswords = true;
    harness.worker->OnProcess = test::SaveUnchanged;
    harness.Run();
    EXPECT_EQ(harness.prompter.prompts.size(), c.prompts);
    ASSERT_GE(harness.log.size(), 3u);
    EXPECT_EQ(harness.log[2], "Done.");
    // The copy replaced the source, encrypted with the same key.
    EXPECT_NE(tavex::test::ReadFileBytes(name), before);
    EXPECT_EQ(tavex::test::QpdfEncryption(name, kUser), encryption);
    EXPECT_EQ(tavex::test::QpdfEncryption(name, kOwner), encryption);
  }
}

}  // namespace
}  // namespace vantrel
