// Opening files that qpdf encrypted, and Encrypt dictionaries the engine
// refuses.
#include <cstdio>
#include <string>

#include "engine/core/security/document_security.h"
#include "support/engine_fixture.h"
#include "support/object_dump.h"
#include "support/pdf_builder.h"
#include "support/real_files.h"
#include "support/security_oracle.h"

namespace tavex {
namespace {

using test::RaisedBy;

// The sample with an XMP Metadata stream and a stream whose dictionary holds
// a string, added by an incremental update that replaces the catalog.
std::string SampleWithMetadata() {
  std::string file = test::SampleDocument();
  // Adding 10 skips "startxref" and its newline to reach the offset digits; stoul stops at the
  // newline after them.
  const std::string previous = file.substr(file.rfind("startxref") + 10);
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R /Metadata 12 0 R /Extra 13 0 R >>",
      test::StreamBody("/Type /Metadata /Subtype /XML",
                       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">plain metadata</x:xmpmeta>"),
      test::StreamBody("/Note (a string in a stream dictionary)", "stream data"),
  };
  // Object 1 replaces the catalog; 12 and 13 are new.
  const int numbers[] = {1, 12, 13};
  std::string rows;
  for (int i = 0; i < 3; ++i) {
    char row[64];
    // Each row is a one-entry subsection "n 1" holding the offset before that object is appended.
    std::snprintf(row, sizeof row, "%d 1\n%010zu 00000 n \n", numbers[i], file.size());
    rows += row;
    file += std::to_string(numbers[i]) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = file.size();
  // Size 14 covers objects 0 to 13; Prev chains this section to the original table.
  file += "xref\n" + rows + "trailer\n<< /Size 14 /Root 1 0 R /Info 9 0 R /Prev " +
          std::to_string(std::stoul(previous)) + " >>\nstartxref\n" + std::to_string(xref) +
          "\n%%EOF\n";
  return file;
}

// Stderr is merged into the output so the failure message shows qpdf's complaints.
std::string Qpdf(const std::string& arguments) {
  int status = 0;
  const std::string output = test::RunCommand("qpdf --allow-weak-crypto " + arguments + " 2>&1",
                                              &status);
  // qpdf exits 3 for warnings; the file is still written.
  EXPECT_TRUE(status == 0 || status == 3) << arguments << "\n" << output;
  return output;
}

class SecurityOpenTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    sample = test::WriteFixture(scratch.path(), "sample.pdf", SampleWithMetadata());
  }
  test::ScratchDir scratch;
  std::string sample;
};

// Every mode qpdf offers below 256 bits: the passwords unlock, a wrong one
// leaves the document locked and the key untouched, the key and every object
// agree with qpdf, and the permissions are the ones qpdf was told.
TEST_F(SecurityOpenTest, QpdfEncryptedFilesOpenWithTheirPasswords) {
  const struct {
    const char* name;
    const char* user;
    const char* owner;
    const char* options;  // after the key length
    // The bits DocGetPermissions must report.
    int32_t permissions;
  } cases[] = {
      {"rc4-40", "user", "owner", "40 --print=n --modify=n", 4 | 8},
      {"rc4-128", "user", "owner", "128 --print=low --assemble=n", 1 | 2 | 4 | 8 | 16 | 32},
      // Revision 4 reports only the four bits revision 2 knows.
      {"rc4-128-v4", "user", "owner", "128 --force-V4 --modify=none", 1 | 4},
      {"aes-128", "user", "owner", "128 --use-aes=y --print=none", 2 | 4 | 8},
      {"aes-cleartext-metadata", "user", "owner", "128 --use-aes=y --cleartext-metadata", 15},
      {"rc4-cleartext-metadata", "user", "owner", "128 --cleartext-metadata", 15},
      {"empty-user", "", "owner", "128", 255},
  };
  // Every case runs with object streams off and on, so objects inside object streams are decrypted
  // too.
  for (const char* streams : {"disable", "generate"}) {
    for (const auto& c : cases) {
      const std::string name = std::string(c.name) + "-" + streams;
      SCOPED_TRACE(name);
      const std::string path = scratch.File(name + ".pdf");
      Qpdf(std::string("--object-streams=") + streams + " --encrypt '" + c.user + "' '" +
           c.owner + "' " + c.options + " -- " + sample + " " + path);

      EngineDocument* document = nullptr;
      // Opening raises nothing even though the document stays locked; root reads as null until a
      // password matches.
      ASSERT_EQ(RaisedBy(context, [&] { document = DocOpenFile(context, path.c_str()); }), 0u);
      EXPECT_EQ(document->root, CosGetNull(document));
      // The key before any password, which a wrong password must not change.
      const std::string lockedKey = test::FileKeyHex(document);
      EXPECT_EQ(DocCheckPassword(document, "wrong"), 0);
      EXPECT_EQ(document->root, CosGetNull(document));
      EXPECT_EQ(test::FileKeyHex(document), lockedKey);

      // A user password gives 1, an owner password 2.
      EXPECT_EQ(DocCheckPassword(document, c.user), 1);
      EXPECT_EQ(DocCheckPassword(document, c.owner), 2);
      const std::string key = test::FileKeyHex(document);
      // A wrong password after unlocking keeps the key already found.
      EXPECT_EQ(DocCheckPassword(document, "wrong"), 0);
      EXPECT_EQ(test::FileKeyHex(document), key);
      EXPECT_EQ(CosGetKind(document->root), kCosDict);
      EXPECT_EQ(CosGetKind(document->info), kCosDict);
      // qpdf's summary for the owner password must contain "key=" followed by the engine's key.
      EXPECT_NE(test::QpdfEncryption(path, c.owner).find("key=" + key), std::string::npos)
          << test::QpdfEncryption(path, c.owner) << " vs " << key;
      EXPECT_EQ(DocGetPermissions(document), c.permissions);
      // An empty string means qpdf and the engine read every object alike.
      EXPECT_EQ(test::CompareWithQpdf(document, path, c.owner), "");
      DocFree(document);
    }
  }
}

TEST_F(SecurityOpenTest, OwnerPasswordWinsWhenBothAreTheSame) {
  const std::string path = scratch.File("same.pdf");
  Qpdf("--encrypt same same 40 -- " + sample + " " + path);
  EngineDocument* document = DocOpenFile(context, path.c_str());
  // The check reports 2, not 1, when one password is both.
  EXPECT_EQ(DocCheckPassword(document, "same"), 2);
  DocFree(document);
}

TEST_F(SecurityOpenTest, UnencryptedDocumentsRefuseTheCheck) {
  EngineDocument* document = DocOpenFile(context, sample.c_str());
  // Checking an unencrypted document raises kDecryptedFile; permissions then read as -1.
  EXPECT_EQ(RaisedBy(context, [&] { DocCheckPassword(document, ""); }), err::kDecryptedFile);
  EXPECT_EQ(DocGetPermissions(document), -1);
  DocFree(document);
}

// A version 4 handler without Length takes its key length from the crypt
// filter; qpdf agrees on the key and on every object.
TEST_F(SecurityOpenTest, VersionFourWithoutLengthUsesTheCryptFilterLength) {
  const std::string original = scratch.File("aes.pdf");
  Qpdf("--object-streams=disable --encrypt user owner 128 --use-aes=y -- " + sample + " " +
       original);
  std::string bytes = test::ReadFileBytes(original);
  // The Encrypt dictionary is found by its Filter entry; its Length is searched backward from 200
  // bytes past it.
  const size_t encrypt = bytes.find("/Filter /Standard");
  const size_t length = bytes.rfind("/Length 128", encrypt + 200);
  ASSERT_NE(length, std::string::npos);
  // The nearest "obj" before Length must come before the Filter, which puts both in one object.
  ASSERT_LT(bytes.rfind("obj", length), encrypt);  // inside the Encrypt dictionary
  // Eleven spaces keep every byte offset, so the xref table stays valid.
  bytes.replace(length, 11, std::string(11, ' '));
  const std::string path = test::WriteFixture(scratch.path(), "no-length.pdf", bytes);

  EngineDocument* document = DocOpenFile(context, path.c_str());
  EXPECT_EQ(document->security.keys.keyLength, 16);
  EXPECT_EQ(DocCheckPassword(document, "user"), 1);
  EXPECT_EQ(test::CompareWithQpdf(document, path, "user"), "");
  DocFree(document);
}

// 256-bit AES (revisions 5 and 6) is refused cleanly.
TEST_F(SecurityOpenTest, Aes256IsUnsupported) {
  // The default 256-bit mode and the revision 5 mode must both be refused.
  for (const char* options : {"256", "256 --force-R5"}) {
    SCOPED_TRACE(options);
    const std::string path = scratch.File("aes256.pdf");
    Qpdf(std::string("--encrypt u o ") + options + " -- " + sample + " " + path);
    EXPECT_EQ(RaisedBy(context, [&] { DocOpenFile(context, path.c_str()); }),
              err::kUnsupportedEncrypt);
  }
}

// Hand-written Encrypt dictionaries, behind a reference and written in the
// trailer itself: what is refused, and the key length of version 4 handlers
// without a Length of their own.
TEST_F(SecurityOpenTest, EncryptDictionariesAreChecked) {
  // 64 hex digits give 32-byte O and U that match no password.
  const std::string keys = " /O <" + std::string(64, 'a') + "> /U <" + std::string(64, 'b') + ">";
  // 4294967292 is 2^32 minus 4, the same 32 bits as -4; 4294967296 is 2^32 and too large. A crypt
  // filter Length of 5 gives 5 bytes and 96 gives 12.
  const struct {
    std::string encrypt;
    std::string trailerId;
    ErrorCode raised;
    int32_t keyLength;
  } cases[] = {
      {"/Filter /Standard /V 1 /R 2 /P -4" + keys, "/ID [<00> <00>]", 0, 5},
      {"/Filter /Standard /V 2 /R 3 /P -4 /Length 128" + keys, "/ID [<00> <00>]", 0, 16},
      // P as some writers give it, unsigned: the same 32 bits.
      {"/Filter /Standard /V 2 /R 3 /P 4294967292 /Length 128" + keys, "/ID [<00> <00>]", 0, 16},
      {"/Filter /Standard /V 2 /R 3 /P 4294967296 /Length 128" + keys, "/ID [<00> <00>]",
       err::kInvalidEncrypt, 0},
      {"/Filter /Standard /V 2 /R 3 /P -4.0 /Length 128" + keys, "/ID [<00> <00>]",
       err::kInvalidEncrypt, 0},
      {"/Filter /Standard /V 4 /R 4 /P -4" + keys, "/ID [<00> <00>]", 0, 16},
      {"/Filter /Standard /V 4 /R 4 /P -4 /StmF /F /CF << /F << /CFM /V2 /Length 5 >> >>" + keys,
       "/ID [<00> <00>]", 0, 5},
      {"/Filter /Standard /V 4 /R 4 /P -4 /StmF /F /CF << /F << /CFM /V2 /Length 96 >> >>" + keys,
       "/ID [<00> <00>]", 0, 12},
      {"/Filter /Standard /V 2 /R 3 /P -4 /Length 256" + keys, "/ID [<00> <00>]",
       err::kUnsupportedEncrypt, 0},
      {"/Filter /Other /V 2 /R 3 /P -4" + keys, "/ID [<00> <00>]", err::kUnsupportedEncrypt, 0},
      {"/Filter /Standard /V 5 /R 5 /P -4" + keys, "/ID [<00> <00>]", err::kUnsupportedEncrypt,
       0},
      {"/Filter /Standard /V 4 /R 4 /P -4 /SubFilter /X" + keys, "/ID [<00> <00>]",
       err::kUnsupportedEncrypt, 0},
      // Without an identifier the keys are taken to be made with an empty one.
      {"/Filter /Standard /V 2 /R 3 /P -4" + keys, "", 0, 5},
      {"/Filter /Standard /V 2 /R 3 /P -4" + keys, "/ID [1 2]", err::kInvalidEncrypt, 0},
      {"/Filter /Standard /V 2 /R 3 /P -4 /O <00> /U <00>", "/ID [<00> <00>]",
       err::kInvalidEncrypt, 0},
      {"/Filter /Standard /V 4 /R 4 /P -4 /CF << /F << /CFM /AESV3 >> >>" + keys,
       "/ID [<00> <00>]", err::kInvalidEncrypt, 0},
  };
  // direct puts the dictionary inline in the trailer; otherwise it is object 5, reached by
  // reference.
  for (const bool direct : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.encrypt + (direct ? " (direct)" : ""));
      test::PdfBuild build = test::OnePageDocument("");
      if (direct) {
        build.trailerExtra = "/Encrypt << " + c.encrypt + " >> " + c.trailerId;
      } else {
        build.objects.push_back({5, "<< " + c.encrypt + " >>"});
        build.trailerExtra = "/Encrypt 5 0 R " + c.trailerId;
      }
      const std::string bytes = test::BuildPdf(build);
      EngineDocument* document = nullptr;
      // RaisedBy gives the raised error code, or 0 when none is raised.
      ASSERT_EQ(RaisedBy(context,
                         [&] {
                           document = DocOpenMemory(context, bytes.data(),
                                                    static_cast<uint32_t>(bytes.size()));
                         }),
                c.raised);
      // A refused dictionary leaves no document, so the remaining checks are skipped.
      if (!document) continue;
      EXPECT_EQ(document->security.keys.keyLength, c.keyLength);
      // Every accepted case reads P as -4, the unsigned spelling included.
      EXPECT_EQ(document->security.keys.P, -4);
      // Since O and U match no password, any password fails.
      EXPECT_EQ(DocCheckPassword(document, "any"), 0);
      DocFree(document);
    }
  }
}

}  // namespace
}  // namespace tavex
