// RC4 files whose trailer has no file identifier. qpdf, Poppler and MuPDF
// open them taking an empty first identifier, which the keys were then made
// with; the engine opens them alike, and its copies open with the same
// passwords in those readers.
#include <string>

#include "engine/core/base/secure_zero.h"
#include "engine/core/document/document.h"
#include "engine/core/save/save.h"
#include "engine/core/security/document_security.h"
#include "engine/core/security/rc4_detail.h"
#include "engine/core/security/security_keys_detail.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"
#include "support/save_support.h"

namespace tavex {
namespace {

using test::RunCommand;

constexpr char kUser[] = "user";
constexpr char kOwner[] = "owner";
constexpr char kText[] = "Hello world";
constexpr char kTitle[] = "No identifier";

std::string Hex(const uint8_t* bytes, size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < length; ++i) {
    hex += digits[bytes[i] >> 4];
    hex += digits[bytes[i] & 15];
  }
  return hex;
}

struct Revision {
  const char* name;
  int32_t V;
  int32_t R;
  int32_t keyLength;
  const char* cryptFilters;  // the Encrypt dictionary's entries beyond the usual
};

// A one-page file encrypted with RC4 under the user and owner passwords,
// its O, U and keys made with an empty file identifier, and no ID in its
// trailer.
std::string FileWithoutId(const Revision& revision) {
  SecurityKeys keys{};
  keys.keyLength = revision.keyLength;
  keys.P = -4;
  keys.V = revision.V;
  keys.R = revision.R;
  keys.encryptMetadata = 1;
  SecurityComputeEntries(&keys, reinterpret_cast<const uint8_t*>(kOwner), sizeof kOwner - 1,
                         reinterpret_cast<const uint8_t*>(kUser), sizeof kUser - 1);
  const auto encrypted = [&](uint32_t number, const std::string& plain) {
    uint8_t key[16];
    const uint32_t length = SecurityObjectKey(&keys, number, 0, false, key);
    Rc4State state;
    Rc4Init(key, length, &state);
    std::string data = plain;
    Rc4Crypt(reinterpret_cast<const uint8_t*>(data.data()), reinterpret_cast<uint8_t*>(data.data()),
             static_cast<uint32_t>(data.size()), &state);
    SecureZero(&state, sizeof state);
    return data;
  };
  const std::string content = std::string("BT /F1 24 Tf 20 100 Td (") + kText + ") Tj ET";
  const std::string title = encrypted(6, kTitle);
  test::PdfBuild build;
  build.objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R"
          " /Resources << /Font << /F1 5 0 R >> >> >>"},
      {4, test::StreamBody("", encrypted(4, content))},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {6, "<< /Title <" + Hex(reinterpret_cast<const uint8_t*>(title.data()), title.size()) +
              "> >>"},
      {7, "<< /Filter /Standard /V " + std::to_string(revision.V) + " /R " +
              std::to_string(revision.R) + " /Length " + std::to_string(revision.keyLength * 8) +
              " /P -4 /O <" + Hex(keys.O, 32) + "> /U <" + Hex(keys.U, 32) + "> " +
              revision.cryptFilters + ">>"},
  };
  build.trailerExtra = "/Info 6 0 R /Encrypt 7 0 R";
  SecureZero(&keys, sizeof keys);
  return test::BuildPdf(build);
}

// What qpdf, Poppler and MuPDF read from a file with each password, in one
// shell: qpdf's account of the encryption and which password it took, the
// text and the title Poppler reads, and the text MuPDF draws.
std::string Readers(const std::string& path) {
  const std::string file = " '" + path + "'";
  std::string commands;
  for (const std::string password : {kUser, kOwner}) {
    // Poppler takes each password by its own option.
    const std::string poppler = (password == kUser ? " -upw " : " -opw ") + password + file;
    commands += "qpdf --show-encryption --password=" + password + file +
                " 2>/dev/null | grep -E '^(R|P) =|^Supplied'; pdftotext" + poppler +
                " - 2>&1; pdfinfo" + poppler +
                " 2>&1 | grep '^Title:'; mutool draw -q -F txt -p " + password + file +
                " 2>/dev/null;";
  }
  return RunCommand(commands);
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class MissingFileIdTest : public test::EngineTest {
 protected:
  test::ScratchDir scratch;
};

// RC4 of each revision: the fixture is what the readers open, the engine
// opens it with both passwords, and each writer's copy opens with them in
// every reader alike, passes qpdf's check and has an empty identifier, the
// one its keys were made with.
TEST_F(MissingFileIdTest, FilesWithoutIdentifierOpenAndSaveWithTheSamePasswords) {
  const Revision revisions[] = {
      {"rc4-40", 1, 2, 5, ""},
      {"rc4-128", 2, 3, 16, ""},
      {"rc4-128-crypt-filter", 4, 4, 16,
       "/CF << /StdCF << /CFM /V2 /Length 16 /AuthEvent /DocOpen >> >> /StmF /StdCF /StrF /StdCF "},
  };
  for (const Revision& revision : revisions) {
    SCOPED_TRACE(revision.name);
    const std::string path = test::WriteFixture(
        scratch.path(), std::string(revision.name) + ".pdf", FileWithoutId(revision));
    // The fixture is sound: every reader opens it with either password.
    const std::string readers = Readers(path);
    EXPECT_EQ(Count(readers, "Supplied password is user password"), 1u) << readers;
    EXPECT_EQ(Count(readers, "Supplied password is owner password"), 1u) << readers;
    EXPECT_EQ(Count(readers, kText), 4u) << readers;
    EXPECT_EQ(Count(readers, std::string("Title:           ") + kTitle + "\n"), 2u) << readers;

    for (const test::Writer& writer : test::kWriters) {
      SCOPED_TRACE(writer.name);
      EngineDocument* document = nullptr;
      ASSERT_EQ(test::RaisedBy(context, [&] { document = DocOpenFile(context, path.c_str()); }),
                0u);
      EXPECT_EQ(DocCheckPassword(document, "wrong"), 0);
      EXPECT_EQ(DocCheckPassword(document, kOwner), 2);
      EXPECT_EQ(DocCheckPassword(document, kUser), 1);
      DocSetLinearized(document, writer.linearized);
      DocSetObjectStreams(document, writer.objectStreams);
      const std::string saved =
          scratch.File(std::string(revision.name) + "-" + writer.name + ".pdf");
      ASSERT_EQ(test::RaisedBy(context, [&] { DocSaveToFile(document, saved.c_str()); }), 0u);
      DocFree(document);

      EXPECT_EQ(Readers(saved), readers);
      int status = -1;
      const std::string check =
          RunCommand("qpdf --check --password=user '" + saved + "' 2>&1", &status);
      EXPECT_EQ(status, 0) << check;
      const std::string trailer =
          RunCommand("qpdf --show-object=trailer --password=user '" + saved + "' 2>&1");
      EXPECT_NE(trailer.find("/ID [ () () ]"), std::string::npos) << trailer;
      EngineDocument* copy = DocOpenFile(context, saved.c_str());
      EXPECT_EQ(DocCheckPassword(copy, kUser), 1);
      EXPECT_EQ(DocCheckPassword(copy, kOwner), 2);
      DocFree(copy);
    }
  }
}

// Only an identifier that is not there is taken as empty: one that is there
// but malformed still makes the Encrypt information invalid.
TEST_F(MissingFileIdTest, MalformedIdentifiersAreStillRefused) {
  const std::string plain = FileWithoutId({"rc4-128", 2, 3, 16, ""});
  for (const char* id : {"/ID 5", "/ID [5 6]", "/ID []", "/ID (abc)"}) {
    SCOPED_TRACE(id);
    std::string bytes = plain;
    const size_t at = bytes.find("/Encrypt 7 0 R");
    ASSERT_NE(at, std::string::npos);
    bytes.insert(at, std::string(id) + " ");
    const ErrorCode raised = test::RaisedBy(context, [&] {
      DocOpenMemory(context, bytes.data(), static_cast<uint32_t>(bytes.size()));
    });
    EXPECT_EQ(raised, err::kInvalidEncrypt);
  }
}

}  // namespace
}  // namespace tavex
