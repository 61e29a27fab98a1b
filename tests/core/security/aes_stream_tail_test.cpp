// AES-encrypted streams whose Length counts the end-of-line before
// "endstream": the whole blocks are decrypted and the line end dropped.
#include <regex>
#include <string>

#include "engine/core/security/document_security.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"
#include "support/real_files.h"
#include "support/save_support.h"

namespace tavex {
namespace {

using test::RaisedBy;
using test::RunCommand;

// Adds extra to the Length of every stream (never to the Encrypt
// dictionary's key Length). A Length of 16 k plus 1 to 3 keeps its digit
// count, so the offsets stay right.
std::string WithLongerStreamLengths(const std::string& file, int extra) {
  std::string out = file;
  size_t at = 0;
  while ((at = out.find("\nstream\n", at)) != std::string::npos) {
    const size_t object = out.rfind(" obj", at);
    const size_t key = out.rfind("/Length ", at);
    if (key != std::string::npos && key > object) {
      const size_t digits = key + 8;
      const size_t end = out.find_first_not_of("0123456789", digits);
      const int length = std::stoi(out.substr(digits, end - digits));
      out.replace(digits, end - digits, std::to_string(length + extra));
    }
    at += 8;
  }
  return out;
}

class AesStreamTailTest : public test::EngineTest {
 protected:
  std::string Page(const std::string& path) {
    RunCommand("pdftoppm -r 30 -png -singlefile -upw u '" + path + "' '" + path + "'");
    return test::ReadFileBytes(path + ".png");
  }
  test::ScratchDir scratch;
};

TEST_F(AesStreamTailTest, AStreamCountingItsLineEndIsSavedAsTheSource) {
  const std::string plain = test::WriteFixture(scratch.path(), "plain.pdf", test::SampleDocument());
  const std::string aes = scratch.File("aes.pdf");
  RunCommand("qpdf --object-streams=disable --newline-before-endstream --encrypt u o 128 --use-aes=y -- '" + plain + "' '" +
             aes + "'");
  const std::string source = test::ReadFileBytes(aes);
  ASSERT_FALSE(source.empty());
  const std::string counted =
      test::WriteFixture(scratch.path(), "counted.pdf", WithLongerStreamLengths(source, 1));
  ASSERT_NE(test::ReadFileBytes(counted), source);
  // The parser takes such a Length as it stands: the line end is in the data.
  ASSERT_NE(source.find("\nendstream"), std::string::npos);

  EngineDocument* document = DocOpenFile(context, counted.c_str());
  ASSERT_EQ(DocCheckPassword(document, "u"), 1);
  DocSetLinearized(document, 0);
  const std::string output = test::WriteFixture(scratch.path(), "out.pdf", test::SaveToString(document));
  DocFree(document);
  int status = -1;
  const std::string check = RunCommand("qpdf --check --password=u '" + output + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << check;
  EXPECT_EQ(test::CompareGraphs(aes, output, "u"), "");
  EXPECT_EQ(Page(output), Page(aes));

  // A byte past the data that is no line end: no whole blocks, and the save
  // refuses to write them.
  const std::string bytes = std::regex_replace(WithLongerStreamLengths(source, 1),
                                               std::regex("\nendstream"), " endstream");
  EngineDocument* broken = DocOpenMemory(context, bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_EQ(DocCheckPassword(broken, "u"), 1);
  DocSetLinearized(broken, 0);
  EXPECT_EQ(RaisedBy(context, [&] { test::SaveToString(broken); }), err::kCorruptedFile);
  DocFree(broken);
}

}  // namespace
}  // namespace tavex
