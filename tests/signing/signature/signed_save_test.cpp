// Signed saves checked by tools no one here wrote: Poppler's pdfsig for the
// PKCS#7 format, openssl for the message's content and for raw RSA
// signatures, qpdf for the file's structure.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "engine/core/document/page_list.h"
#include "engine/core/save/save.h"
#include "engine/core/security/document_security.h"
#include "engine/signing/digest/sha1.h"
#include "engine/signing/signature/signature.h"
#include "engine/signing/signature/signature_detail.h"
#include "signing/support/key_file_fixture.h"
#include "support/real_files.h"
#include "support/save_support.h"
#include "support/shared_annots.h"

namespace tavex {
namespace {

using test::RunCommand;

struct ByteRange {
  size_t start1, length1, start2, length2;
};

ByteRange FindByteRange(const std::string& file) {
  std::smatch match;
  const std::regex pattern("/ByteRange\\[ *(\\d+) +(\\d+) +(\\d+) +(\\d+) *\\]");
  if (!std::regex_search(file, match, pattern)) {
    ADD_FAILURE() << "no ByteRange";
    return {};
  }
  return {std::stoul(match[1]), std::stoul(match[2]), std::stoul(match[3]), std::stoul(match[4])};
}

std::string SignedBytes(const std::string& file, const ByteRange& range) {
  return file.substr(range.start1, range.length1) + file.substr(range.start2, range.length2);
}

// The value between Contents' angle brackets, as bytes.
std::string ContentsBytes(const std::string& file, const ByteRange& range) {
  const std::string hex = file.substr(range.length1 + 1, range.start2 - range.length1 - 2);
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

std::string Sha1Hex(const std::string& bytes) {
  Sha1Context sha;
  Sha1Init(&sha);
  Sha1Update(&sha, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  uint8_t digest[kSha1DigestLength];
  Sha1Final(&sha, digest);
  return test::ToHex(digest, sizeof digest);
}

class SignedSaveTest : public test::EngineTest {
 protected:
  // Opens bytes (unlocked with "user" when encrypted), arms signing with a
  // shared key file and saves; returns the file.
  std::string SignedFile(const std::string& source, uint8_t pkcs7, const std::string& name,
                         const std::string& keyFile = "legacy") {
    EngineDocument* document =
        DocOpenMemory(context, source.data(), static_cast<uint32_t>(source.size()));
    if (DocIsEncrypted(document)) {
      EXPECT_EQ(DocCheckPassword(document, "user"), 1);
    }
    Arm(document, pkcs7, keyFile);
    const std::string path = scratch.File(name);
    DocSaveToFile(document, path.c_str());
    EXPECT_EQ(document->signOnSave, 0);
    EXPECT_EQ(document->pendingSignature, nullptr);
    DocFree(document);
    return test::ReadFileBytes(path);
  }

  void Arm(EngineDocument* document, uint8_t pkcs7, const std::string& keyFile = "legacy") {
    SignatureRecord* record = DocNewSignature(document);
    SigSetReason(record, "Approved");
    SigSetFieldName(record, "Signature1");
    record->pkcs7 = pkcs7;
    CertKeyPair* pair = PfxLoadFile(context, keys.P12(keyFile).c_str(), "secret");
    DocAttachSignature(document, pair);
    CertKeyFree(context, pair);
  }

  // What openssl says of a raw signature of a 1024-bit key (after the
  // OCTET STRING header 04 81 80) over the two ranges, with the signer
  // certificate's key.
  std::string RawVerdict(const std::string& file) {
    const ByteRange range = FindByteRange(file);
    const std::string value = ContentsBytes(file, range);
    const std::string signature = test::WriteFixture(scratch.path(), "signature.bin", value.substr(3, 128));
    const std::string data = test::WriteFixture(scratch.path(), "ranges.bin", SignedBytes(file, range));
    const std::string publicKey = scratch.File("public.pem");
    RunCommand("openssl x509 -in " + keys.certPem + " -pubkey -noout > " + publicKey);
    return RunCommand("openssl dgst -sha1 -verify " + publicKey + " -signature " + signature + " " + data);
  }

  // The sample rewritten by qpdf with the options given.
  std::string Rewritten(const std::string& options) {
    const std::string plain = test::WriteFixture(scratch.path(), "plain.pdf", test::SampleDocument());
    const std::string out = scratch.File("rewritten.pdf");
    RunCommand("qpdf --allow-weak-crypto " + options + " " + plain + " " + out);
    return test::ReadFileBytes(out);
  }
  std::string Encrypted(const std::string& options) {
    return Rewritten("--encrypt user owner 128 " + options + " --");
  }

  const test::KeyFiles& keys = test::SharedKeyFiles();
  test::ScratchDir scratch;
};

// Plain, RC4, AES and object-stream documents: pdfsig finds the signature valid over the
// whole file, the message's data content is the SHA-1 of the two ranges,
// Contents ends in eight zero digits right where the second range starts,
// and qpdf finds the file sound.
TEST_F(SignedSaveTest, Pkcs7SignatureVerifiesForEverySecurity) {
  const struct {
    const char* name;
    std::string source;
  } sources[] = {
      {"plain", test::SampleDocument()},
      {"RC4", Encrypted("--use-aes=n")},
      {"AES", Encrypted("--use-aes=y")},
      {"objstm", Rewritten("--object-streams=generate")},
  };
  for (const auto& source : sources) {
    SCOPED_TRACE(source.name);
    const std::string file = SignedFile(source.source, 1, std::string(source.name) + ".pdf");
    const std::string path = scratch.File(std::string(source.name) + ".pdf");
    const std::string report = RunCommand("pdfsig -upw user " + path + " 2>&1");
    EXPECT_NE(report.find("Signature Type: adbe.pkcs7.sha1"), std::string::npos) << report;
    EXPECT_NE(report.find("Signature Validation: Signature is Valid."), std::string::npos) << report;
    EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
    EXPECT_NE(report.find("Signer Certificate Common Name: Stamp Signer"), std::string::npos);

    const ByteRange range = FindByteRange(file);
    EXPECT_EQ(range.start1, 0u);
    EXPECT_EQ(file[range.length1], '<');
    EXPECT_EQ(file[range.start2 - 1], '>');
    EXPECT_EQ(range.start2 + range.length2, file.size());
    EXPECT_EQ(file.substr(range.start2 - 9, 8), "00000000");

    const std::string message = test::WriteFixture(scratch.path(), "message.der", ContentsBytes(file, range));
    const std::string content = scratch.File("content.bin");
    int status = 0;
    RunCommand("openssl cms -verify -noverify -inform DER -in " + message + " -out " + content +
                   " 2>/dev/null",
               &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(test::ToHex(test::AsBytes(test::ReadFileBytes(content))), Sha1Hex(SignedBytes(file, range)));

    const std::string check = RunCommand("qpdf --check --password=user " + path + " 2>&1");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  }
}

// The raw format: Contents is a 132-byte OCTET STRING and a zero byte for a
// 1024-bit key, Cert the signer's certificate, and the signature verifies
// over the two ranges with the certificate's key.
TEST_F(SignedSaveTest, RawSignatureVerifiesWithTheCertificatesKey) {
  for (const char* name : {"plain", "AES"}) {
    SCOPED_TRACE(name);
    const std::string source = std::string(name) == "plain" ? test::SampleDocument() : Encrypted("--use-aes=y");
    const std::string file = SignedFile(source, 0, std::string(name) + "-raw.pdf");
    EXPECT_NE(file.find("/Filter/Adobe.PPKLite/SubFilter/adbe.x509.rsa_sha1/Contents<048180"),
              std::string::npos);
    const ByteRange range = FindByteRange(file);
    EXPECT_EQ(range.start2 - range.length1, 264u + 2);
    EXPECT_EQ(file.substr(range.start2 - 3, 3), "00>");
    EXPECT_EQ(range.start2 + range.length2, file.size());
    EXPECT_EQ(RawVerdict(file), "Verified OK\n");
  }
}

// Key files without a MAC sign as well: Poppler finds the PKCS#7 signature
// valid, openssl the raw one with the certificate's key.
TEST_F(SignedSaveTest, KeyFilesWithoutMacSign) {
  for (const char* keyFile : {"nomac", "nomac-key"}) {
    SCOPED_TRACE(keyFile);
    SignedFile(test::SampleDocument(), 1, "nomac.pdf", keyFile);
    const std::string report = RunCommand("pdfsig " + scratch.File("nomac.pdf") + " 2>&1");
    EXPECT_NE(report.find("Signature Validation: Signature is Valid."), std::string::npos) << report;
    EXPECT_NE(report.find("Signer Certificate Common Name: Stamp Signer"), std::string::npos);

    EXPECT_EQ(RawVerdict(SignedFile(test::SampleDocument(), 0, "nomac-raw.pdf", keyFile)),
              "Verified OK\n");
  }
}

// One changed byte in either signed range, and Poppler reports the
// signature invalid.
TEST_F(SignedSaveTest, ChangedByteInARangeInvalidatesTheSignature) {
  const std::string file = SignedFile(test::SampleDocument(), 1, "signed.pdf");
  const ByteRange range = FindByteRange(file);
  const size_t reason = file.find("(Approved)", range.start2);
  ASSERT_NE(reason, std::string::npos);
  // The binary marker of the header line, and a letter of the Reason that
  // follows Contents.
  for (size_t offset : {size_t{12}, reason + 1}) {
    SCOPED_TRACE(offset);
    std::string changed = file;
    changed[offset] = static_cast<char>(changed[offset] ^ 1);
    const std::string path = test::WriteFixture(scratch.path(), "changed.pdf", changed);
    const std::string report = RunCommand("pdfsig " + path + " 2>&1");
    EXPECT_EQ(report.find("Signature is Valid."), std::string::npos) << report;
    EXPECT_NE(report.find("Signature Validation:"), std::string::npos) << report;
  }
}

// The objects the save adds: the widget at the end of the page's indirect
// Annots array, an AcroForm gaining Fields, SigFlags 1 becoming 3.
TEST_F(SignedSaveTest, WidgetJoinsExistingAnnotsAndAcroForm) {
  test::PdfBuild build;
  build.objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /SigFlags 1 >> >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 4 0 R >>"},
      {4, "[5 0 R]"},
      {5, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>"},
  };
  const std::string file = SignedFile(test::BuildPdf(build), 1, "annots.pdf");
  const std::string path = scratch.File("annots.pdf");
  const std::string json = RunCommand(
      "qpdf --json=2 --json-key=qpdf " + path +
      " | python3 -c 'import json, sys\n"
      "o = json.load(sys.stdin)[\"qpdf\"][1]\n"
      "v = lambda r: o[\"obj:\" + r][\"value\"]\n"
      "root = v(\"1 0 R\")\n"
      "page = v(\"3 0 R\")\n"
      "annots = v(page[\"/Annots\"])\n"
      "form = root[\"/AcroForm\"]\n"
      "widget = v(annots[-1])\n"
      "print(len(annots), annots[0], form[\"/SigFlags\"], form[\"/Fields\"] == [annots[-1]], widget[\"/FT\"], widget[\"/F\"], widget[\"/T\"])'");
  EXPECT_EQ(json, "2 5 0 R 3 True /Sig 132 u:Signature1\n");
  EXPECT_NE(RunCommand("pdfsig " + path + " 2>&1").find("Signature is Valid."), std::string::npos);
}

// The signature's widget on a page whose Annots array the other page
// shares shows on that page alone; both keep their notes, and the
// signature verifies.
TEST_F(SignedSaveTest, WidgetShowsOnItsPageAloneWhereAnnotsAreShared) {
  const struct {
    int32_t page;
    const char* expected;
  } cases[] = {
      {1, "1 a b widget:Signature1\n2* a b\n"},
      {2, "1* a b\n2 a b widget:Signature1\n"},
  };
  const std::string file = test::PagesSharingAnnots(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    EngineDocument* document =
        DocOpenMemory(context, file.data(), static_cast<uint32_t>(file.size()));
    Arm(document, 1);
    document->pendingSignature->pageNumber = c.page;
    const std::string path = scratch.File("page" + std::to_string(c.page) + ".pdf");
    DocSaveToFile(document, path.c_str());
    DocFree(document);
    EXPECT_EQ(test::PageAnnotations(path), c.expected);
    const std::string check = RunCommand("qpdf --check " + path + " 2>&1");
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
    EXPECT_NE(RunCommand("pdfsig " + path + " 2>&1").find("Signature is Valid."),
              std::string::npos);
  }
}

// A document signed before keeps its signature field; the new signature is
// a field of its own under the next free name, and pdfsig finds it valid
// (the earlier one no longer covers the rewritten file).
TEST_F(SignedSaveTest, SecondSignatureTakesTheNextFreeName) {
  const std::string once = SignedFile(test::SampleDocument(), 1, "once.pdf");
  SignedFile(once, 1, "twice.pdf");
  const std::string path = scratch.File("twice.pdf");
  const std::string names = RunCommand(
      "/usr/bin/python3 -c 'import sys, pypdf\n"
      "print(\" \".join(sorted(pypdf.PdfReader(sys.argv[1]).get_fields())))' " + path + " 2>&1");
  EXPECT_EQ(names, "Signature1 Signature2\n");
  const std::string report = RunCommand("pdfsig " + path + " 2>&1");
  const size_t second = report.find("Signature #2:");
  ASSERT_NE(second, std::string::npos) << report;
  EXPECT_NE(report.find("Signature Validation: Signature is Valid.", second), std::string::npos)
      << report;
  EXPECT_NE(report.find("Total document signed", second), std::string::npos) << report;
}

// Every name the field tree holds is passed over: UTF-16 names, names
// joined through a node without T, nested names.
TEST_F(SignedSaveTest, NextFreeNameSkipsEveryTakenName) {
  test::PdfBuild build;
  build.objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 8 0 R] >> >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
      {4, "<< /T (Signature1) /FT /Sig >>"},
      {5, "<< /T <FEFF005300690067006E00610074007500720065002000320032> /FT /Sig >>"},
      {6, "<< /T (a) /Kids [7 0 R] >>"},
      {7, "<< /T (b) /Parent 6 0 R /FT /Tx >>"},
      {8, "<< /Kids [9 0 R] >>"},
      {9, "<< /T (Signature2) /Parent 8 0 R /FT /Sig >>"},
  };
  const std::string bytes = test::BuildPdf(build);
  EngineDocument* document = DocOpenMemory(context, bytes.data(), static_cast<uint32_t>(bytes.size()));
  const struct {
    const char* asked;
    const char* chosen;
  } cases[] = {
      {"Signature1", "Signature3"},
      {"Signature 22", "Signature 23"},
      {"a.b", "a.b2"},
      {"a", "a2"},
      {"a.c", "a.c"},
      {"Free", "Free"},
  };
  for (const auto& c : cases) {
    SignatureRecord* record = DocNewSignature(document);
    SigSetFieldName(record, c.asked);
    SigChooseFieldName(document, record);
    EXPECT_STREQ(record->fieldName, c.chosen) << c.asked;
  }
  DocFree(document);
}

// A page number beyond the document raises 7 before a widget is made.
TEST_F(SignedSaveTest, PageOutsideTheDocumentIsOutOfBound) {
  EngineDocument* document = DocNew(context);
  DocAppendPage(document, 200, 200);
  Arm(document, 1);
  document->pendingSignature->pageNumber = 2;
  uint32_t size = 0;
  EXPECT_EQ(test::RaisedBy(context, [&] { EngineFree(context, DocSaveToMemory(document, size)); }),
            err::kOutOfBound);
  DocFree(document);
}

// The first save consumes the pending signature; a second save writes an
// ordinary file (classic, as the first).
TEST_F(SignedSaveTest, SecondSaveIsUnsigned) {
  EngineDocument* document = DocNew(context);
  DocSetLinearized(document, 0);
  DocAppendPage(document, 200, 200);
  Arm(document, 1);
  const std::string first = test::SaveToString(document);
  EXPECT_EQ(document->signOnSave, 0);
  EXPECT_EQ(document->pendingSignature, nullptr);
  const std::string second = test::SaveToString(document);
  const std::string path = test::WriteFixture(scratch.path(), "second.pdf", second);
  const std::string check = RunCommand("qpdf --check " + path + " 2>&1");
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  DocFree(document);
}

}  // namespace
}  // namespace tavex
