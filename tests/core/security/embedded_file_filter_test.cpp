// Revision 4 files whose attachments take the crypt filter that EFF names:
// alone, as every other stream, or left plain. The engine decrypts them by
// that filter whatever it loads first, and each writer's copy keeps the
// filter and the bytes it encrypts them with, also when it renumbers them.
// qpdf, Poppler and MuPDF do not go by EFF, so the attachments are checked
// from the file's bytes with the file key.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/base/owned.h"
#include "engine/core/document/document.h"
#include "engine/core/filters/stream_decode.h"
#include "engine/core/save/save.h"
#include "engine/core/security/document_security.h"
#include "support/attachment_files.h"
#include "support/crypto_test_support.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"
#include "support/save_support.h"

namespace tavex {
namespace {

using test::AttachmentCase;
using test::RunCommand;
using test::ToHex;

// A Flate stream's data decoded; a failure gives its error code as text.
std::string DecodedData(EngineContext* context, CosObject* stream) {
  if (stream->kind != kCosStream) return "no stream";
  std::string data;
  const ErrorCode raised = test::RaisedBy(context, [&] {
    Owned<EngineStream> decoded{CosStreamDecode(context, stream)};
    data.assign(reinterpret_cast<const char*>(StreamGetBuffer(decoded.get())),
                StreamGetSize(decoded.get()));
  });
  return raised == 0 ? data : "error " + std::to_string(raised);
}

class EmbeddedFileFilterTest : public test::EngineTest {
 protected:
  std::string Encryption(const std::string& path) {
    return RunCommand(std::string("qpdf --show-encryption --password=") + test::kAttachmentUser +
                      " '" + path + "' 2>&1 | grep 'encryption method'");
  }
  // Poppler's complaints go unread: it reads the hint stream of a
  // linearized file whose StmF is Identity as if encrypted.
  std::string PageText(const std::string& path) {
    return RunCommand(std::string("pdftotext -upw ") + test::kAttachmentUser + " '" + path +
                      "' - 2>/dev/null");
  }
  std::string Open(const std::string& path, EngineDocument*& document) {
    document = DocOpenFile(context, path.c_str());
    return DocCheckPassword(document, test::kAttachmentUser) == 1 ? "" : "password refused";
  }
  test::ScratchDir scratch;
};

// The fixtures are what they claim: qpdf opens them and reads the page, the
// attachments decrypt by EFF's filter from the file key, and qpdf's account
// of the methods names EFF's.
TEST_F(EmbeddedFileFilterTest, FixturesEncryptAttachmentsByTheirOwnFilter) {
  for (const AttachmentCase& c : test::kAttachmentCases) {
    SCOPED_TRACE(c.name);
    const std::string path = test::WriteFixture(scratch.path(), std::string(c.name) + ".pdf",
                                                test::FileWithEncryptedAttachments(context, c));
    int status = -1;
    const std::string check = RunCommand(std::string("qpdf --check --password=") +
                                             test::kAttachmentUser + " '" + path + "' 2>&1",
                                         &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_NE(PageText(path).find(test::kAttachmentPageText), std::string::npos);
    const std::string key = test::QpdfFileKey(path, test::kAttachmentUser);
    ASSERT_EQ(key.size(), 32u);
    EXPECT_EQ(test::AttachmentsFromFileKey(path, key), test::ExpectedAttachmentLines(c));
    const char* method = c.method == kCryptAesV2 ? "AESv2" : "RC4";
    const std::string others =
        c.filter == test::AttachmentFilter::kAttachmentsOnly ? "none" : method;
    const std::string attachments =
        c.filter == test::AttachmentFilter::kAttachmentsPlain ? "none" : method;
    EXPECT_EQ(Encryption(path), "stream encryption method: " + others +
                                    "\nstring encryption method: " + others +
                                    "\nfile encryption method: " + attachments + "\n");
  }
}

// An attachment stream read before anything names it, by its number alone,
// is decrypted by EFF's filter all the same.
TEST_F(EmbeddedFileFilterTest, AttachmentLoadedFirstIsDecryptedByItsFilter) {
  const std::vector<std::string> payloads = test::AttachmentPayloads();
  for (const AttachmentCase& c : test::kAttachmentCases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = test::FileWithEncryptedAttachments(context, c);
    EngineDocument* document =
        DocOpenMemory(context, bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(DocCheckPassword(document, test::kAttachmentOwner), 2);
    // Object 8 is the untyped attachment, 13 the typed one.
    EXPECT_EQ(DecodedData(context, CosLoadIndirect(document, 8)), payloads[0]);
    CosObject* typed = CosLoadIndirect(document, 13);
    ASSERT_EQ(typed->kind, kCosStream);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(StreamGetBuffer(typed->stream.data)),
                          StreamGetSize(typed->stream.data)),
              payloads[1]);
    DocFree(document);
  }
}

// Every writer, renumbering: the copy has the source's methods (EFF and its
// crypt filter with AuthEvent written back), its attachments decrypt to the
// source's bytes from the file key and in the engine, and its page reads
// as the source's.
TEST_F(EmbeddedFileFilterTest, EveryWriterKeepsTheAttachmentsFilter) {
  std::vector<std::string> payloads = test::AttachmentPayloads();
  std::sort(payloads.begin(), payloads.end());
  for (const AttachmentCase& c : test::kAttachmentCases) {
    const std::string source = test::WriteFixture(scratch.path(), std::string(c.name) + ".pdf",
                                                  test::FileWithEncryptedAttachments(context, c));
    const std::string key = test::QpdfFileKey(source, test::kAttachmentUser);
    const std::string encryption = Encryption(source);
    const std::string text = PageText(source);
    for (const test::Writer& writer : test::kWriters) {
      SCOPED_TRACE(std::string(c.name) + ", " + writer.name);
      EngineDocument* document = nullptr;
      ASSERT_EQ(Open(source, document), "");
      DocSetCompactOnSave(document, 1);
      DocSetLinearized(document, writer.linearized);
      DocSetObjectStreams(document, writer.objectStreams);
      const std::string saved = scratch.File(std::string(c.name) + "-" + writer.name + ".pdf");
      ASSERT_EQ(test::RaisedBy(context, [&] { DocSaveToFile(document, saved.c_str()); }), 0u);
      DocFree(document);

      int status = -1;
      const std::string check = RunCommand(std::string("qpdf --check --password=") +
                                               test::kAttachmentUser + " '" + saved + "' 2>&1",
                                           &status);
      EXPECT_EQ(status, 0) << check;
      EXPECT_EQ(Encryption(saved), encryption);
      EXPECT_EQ(test::QpdfFileKey(saved, test::kAttachmentUser), key);
      EXPECT_EQ(test::AttachmentsFromFileKey(saved, key), test::ExpectedAttachmentLines(c));
      EXPECT_EQ(PageText(saved), text);

      EngineDocument* copy = nullptr;
      ASSERT_EQ(Open(saved, copy), "");
      EXPECT_EQ(test::EngineAttachments(copy), payloads);
      DocFree(copy);
    }
  }
}

// An attachment made in the session, its stream untyped, takes EFF's filter
// in the copy like those the file brought, and the stream that its file
// specification gave up takes StmF's: what the document holds at the save
// decides, not what the file held.
TEST_F(EmbeddedFileFilterTest, AttachmentsMadeInTheSessionTakeTheirFilter) {
  const std::string added = "An attachment made in the session.";
  for (const AttachmentCase& c : test::kAttachmentCases) {
    SCOPED_TRACE(c.name);
    const std::string source = test::WriteFixture(scratch.path(), std::string(c.name) + ".pdf",
                                                  test::FileWithEncryptedAttachments(context, c));
    const std::string key = test::QpdfFileKey(source, test::kAttachmentUser);
    EngineDocument* document = nullptr;
    ASSERT_EQ(Open(source, document), "");
    const auto name = [&](const char* text) { return AtomFromString(context, text); };
    CosObject* stream = CosNewStream(document, 1, 1);
    StreamWrite(stream->stream.data, added.data(), static_cast<uint32_t>(added.size()));
    CosDictPut(stream, name("Length"),
               CosNewInteger(document, 0, static_cast<int32_t>(added.size())));
    // The text attachment's file specification (object 9) takes the new
    // stream instead of object 8.
    CosObject* files = CosDictGet(CosLoadIndirect(document, 9), name("EF"));
    ASSERT_EQ(files->kind, kCosDict);
    CosDictPut(files, name("F"), stream);
    CosDictRemove(files, name("UF"));
    DocSetCompactOnSave(document, 0);
    const std::string saved = scratch.File(std::string(c.name) + "-added.pdf");
    ASSERT_EQ(test::RaisedBy(context, [&] { DocSaveToFile(document, saved.c_str()); }), 0u);
    DocFree(document);

    // The binary attachment stays; the new one takes the text's place.
    const std::string before = test::ExpectedAttachmentLines(c);
    const size_t firstEnd = before.find('\n') + 1;
    const size_t secondEnd = before.find('\n', firstEnd) + 1;
    EXPECT_EQ(test::AttachmentsFromFileKey(saved, key),
              before.substr(0, firstEnd) + ToHex(added) + "\n" + before.substr(secondEnd));
    int status = -1;
    const std::string check = RunCommand(std::string("qpdf --check --password=") +
                                             test::kAttachmentUser + " '" + saved + "' 2>&1",
                                         &status);
    EXPECT_EQ(status, 0) << check;
    EngineDocument* copy = nullptr;
    ASSERT_EQ(Open(saved, copy), "");
    EXPECT_EQ(DecodedData(context, CosLoadIndirect(copy, 8)), test::AttachmentPayloads()[0]);
    DocFree(copy);
  }
}

// New security set up at save crypts the attachments as every other
// stream and writes no EFF, so other readers now find them: Poppler
// detaches the source's bytes.
TEST_F(EmbeddedFileFilterTest, NewSecurityCryptsAttachmentsAsEveryStream) {
  std::vector<std::string> payloads = test::AttachmentPayloads();
  std::sort(payloads.begin(), payloads.end());
  for (const AttachmentCase& c : test::kAttachmentCases) {
    SCOPED_TRACE(c.name);
    const std::string source = test::WriteFixture(scratch.path(), std::string(c.name) + ".pdf",
                                                  test::FileWithEncryptedAttachments(context, c));
    EngineDocument* document = nullptr;
    ASSERT_EQ(Open(source, document), "");
    DocSetSecurity(document, 0, 1, test::kAttachmentUser, test::kAttachmentOwner);
    // Revision 4: an RC4 crypt filter for strings and streams.
    DocSetEncryptMetadata(document, 0);
    const std::string saved = scratch.File(std::string(c.name) + "-new.pdf");
    ASSERT_EQ(test::RaisedBy(context, [&] { DocSaveToFile(document, saved.c_str()); }), 0u);
    DocFree(document);

    EXPECT_EQ(Encryption(saved),
              "stream encryption method: RC4\nstring encryption method: RC4\n"
              "file encryption method: RC4\n");
    const std::string folder = scratch.File(std::string(c.name) + "-detached");
    RunCommand("mkdir '" + folder + "' && pdfdetach -upw " + test::kAttachmentUser +
               " -saveall -o '" + folder + "' '" + saved + "'");
    std::vector<std::string> detached = {test::ReadFileBytes(folder + "/a.txt"),
                                         test::ReadFileBytes(folder + "/b.bin")};
    std::sort(detached.begin(), detached.end());
    EXPECT_EQ(detached, payloads);
    EXPECT_EQ(PageText(saved), PageText(source));
  }
}

}  // namespace
}  // namespace tavex
