// Whole runs of the worker with the real stamping routine over files that
// other programs wrote: encrypted, linearized, with object streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/stamp/stamp_document.h"
#include "engine/core/security/document_security.h"
#include "app_test_support.h"
#include "support/attachment_files.h"
#include "support/dangling_files.h"
#include "support/engine_fixture.h"
#include "support/page_box_files.h"
#include "support/pdf_builder.h"
#include "support/real_files.h"
#include "support/revision_files.h"
#include "support/save_support.h"
#include "support/security_oracle.h"
#include "support/shared_annots.h"
#include "support/unusual_streams.h"

namespace vantrel {
namespace {

using tavex::test::RunCommand;
using tavex::test::ScratchDir;

// The worker set to stamp with the real routine: a picture of 20 x 10
// pixels drawn 40 x 20 points.
void StampWithTestPicture(test::WorkerHarness& harness) {
  harness.worker->OnProcess = StampDocument;
  TWorkOption& option = harness.worker->Option;
  option.Bitmap = test::MarkedPicture(20, 10);
  option.Width = 40;
  option.Height = 20;
}

std::vector<std::string> StampRun(const std::string& path, const std::string& password,
                                  const std::string& url = "", int position = 4) {
  test::WorkerHarness harness;
  harness.worker->SingleFile = true;
  harness.worker->SourceFile = path;
  harness.worker->DefaultPassword = password;
  harness.worker->RequestPasswords = false;
  StampWithTestPicture(harness);
  TWorkOption& option = harness.worker->Option;
  option.Position = position;
  option.URL = url;
  harness.Run();
  return harness.log;
}

// Where each reader shows the picture on the first page (its red, which
// the sample page's blue square does not share): a box per reader, in the
// order of kReaders.
std::vector<test::Render::Box> PictureInEachReader(const std::string& path,
                                                   const std::string& password) {
  std::vector<test::Render::Box> boxes;
  for (test::Reader reader : test::kReaders) {
    const std::vector<test::Render> renders = test::RenderPages(path, password, reader);
    if (renders.empty()) {
      boxes.push_back({});
      continue;
    }
    const test::Render& render = renders[0];
    boxes.push_back(render.Find([&](int x, int y) { return render.IsRed(x, y); }));
  }
  return boxes;
}

bool ShowsPictureInEveryReader(const std::string& path, const std::string& password) {
  for (const test::Render::Box& box : PictureInEachReader(path, password)) {
    if (box.left < 0) return false;
  }
  return true;
}

TEST(StampRunTest, SourcesWrittenByOtherPrograms) {
  ScratchDir scratch;
  const std::string plain = scratch.File("plain.pdf");
  test::WriteSamplePdf(plain);
  struct Case {
    const char* name;
    std::string qpdfOptions;
    std::string password;
  };
  const std::vector<Case> cases = {
      {"encrypted.pdf", "--encrypt user owner 128 --use-aes=y --", "user"},
      {"rc4.pdf", "--allow-weak-crypto --encrypt user owner 128 --use-aes=n --", "user"},
      {"linearized.pdf", "--linearize", ""},
      {"linearized-encrypted.pdf", "--linearize --encrypt user owner 128 --use-aes=y --", "user"},
      {"object-streams.pdf", "--object-streams=generate", ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string path = scratch.File(test.name);
    RunCommand("qpdf " + test.qpdfOptions + " '" + plain + "' '" + path + "'");
    const std::string before = RunCommand("qpdf --show-encryption --password=" + test.password +
                                          " '" + path + "' 2>&1 | head -3");
    const std::vector<std::string> log = StampRun(path, test.password);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], "Done.");
    int status = 0;
    const std::string check =
        RunCommand("qpdf --check --password=" + test.password + " '" + path + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    // 40 x 20 points at the centre of the 200-point page, in both readers.
    const std::vector<test::Render::Box> pictures = PictureInEachReader(path, test.password);
    for (size_t reader = 0; reader < pictures.size(); ++reader) {
      EXPECT_PRED2(test::NearlyEqual, pictures[reader], (test::Render::Box{80, 90, 120, 110}))
          << test::ReaderName(test::kReaders[reader]);
    }
    // The same security, opened with the same password.
    EXPECT_EQ(RunCommand("qpdf --show-encryption --password=" + test.password + " '" + path +
                         "' 2>&1 | head -3"),
              before);
    if (!test.password.empty()) {
      RunCommand("qpdf --requires-password '" + path + "'", &status);
      EXPECT_EQ(status, 0) << "no longer asks for a password";
    }
    if (std::string(test.name).find("linearized") != std::string::npos) {
      const std::string report = RunCommand("qpdf --check-linearization --password=" +
                                            test.password + " '" + path + "' 2>&1");
      EXPECT_EQ(report, path + ": no linearization errors\n")
          << report;
    }
  }
}

// Sources whose trailer holds the Encrypt dictionary itself, in a table's
// trailer and in a cross-reference stream, with plain and compressed
// streams: stamped, and written back with the same security.
TEST(StampRunTest, EncryptDictionaryWrittenInTheTrailer) {
  ScratchDir scratch;
  const std::string plain =
      tavex::test::WriteFixture(scratch.path(), "plain.pdf", tavex::test::SampleDocument());
  struct Case {
    const char* name;
    std::string qpdfOptions;
    std::string password;
  };
  const std::vector<Case> cases = {
      {"rc4-plain.pdf",
       "--object-streams=disable --stream-data=uncompress --allow-weak-crypto --encrypt user "
       "owner 128 --use-aes=n --",
       "user"},
      {"rc4-40.pdf", "--object-streams=disable --allow-weak-crypto --encrypt user owner 40 --",
       "user"},
      {"aes.pdf", "--object-streams=disable --encrypt user owner 128 --use-aes=y --", "user"},
      {"aes-xref-stream.pdf", "--object-streams=generate --encrypt '' owner 128 --use-aes=y --",
       ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string made = scratch.File(std::string("qpdf-") + test.name);
    RunCommand("qpdf " + test.qpdfOptions + " '" + plain + "' '" + made + "'");
    const std::string path = tavex::test::WriteFixture(
        scratch.path(), test.name,
        tavex::test::WithDirectTrailerEntry(tavex::test::ReadFileBytes(made), "Encrypt"));
    const std::string password = "'--password=" + test.password + "' '" + path + "' 2>&1";
    const std::string security = RunCommand("qpdf --show-encryption " + password);
    const std::string textCommand = "pdftotext -upw '" + test.password + "' '" + path + "' -";
    const std::string text = RunCommand(textCommand);
    ASSERT_NE(text.find("Hello (world)"), std::string::npos) << text;

    const std::vector<std::string> log = StampRun(path, test.password);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], "Done.");
    int status = 0;
    const std::string check = RunCommand("qpdf --check " + password, &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(RunCommand("qpdf --show-encryption " + password), security);
    EXPECT_EQ(RunCommand(textCommand), text);
    EXPECT_TRUE(ShowsPictureInEveryReader(path, test.password));
    if (!test.password.empty()) {
      RunCommand("qpdf --requires-password '" + path + "'", &status);
      EXPECT_EQ(status, 0) << "no longer asks for a password";
    }
  }
}

// Files whose attachments their own crypt filter (EFF) encrypts, alone, as
// the other streams, or not at all: the stamped copy keeps the methods and
// the file key, its attachments decrypt to the source's bytes from the file
// key and in the engine, and its page reads as the source's.
TEST(StampRunTest, AttachmentsKeepTheirOwnCryptFilter) {
  namespace t = tavex::test;
  ScratchDir scratch;
  struct OwnContext {
    tavex::EngineContext* context = tavex::CreateEngineContext();
    ~OwnContext() { tavex::DestroyEngineContext(context); }
  } owned;
  tavex::EngineContext* context = owned.context;
  std::vector<std::string> payloads = t::AttachmentPayloads();
  std::sort(payloads.begin(), payloads.end());
  for (const t::AttachmentCase& c : t::kAttachmentCases) {
    SCOPED_TRACE(c.name);
    const std::string path = t::WriteFixture(scratch.path(), std::string(c.name) + ".pdf",
                                             t::FileWithEncryptedAttachments(context, c));
    const std::string password =
        std::string("--password=") + t::kAttachmentUser + " '" + path + "' 2>&1";
    const std::string encryptionCommand =
        "qpdf --show-encryption " + password + " | grep 'encryption method'";
    const std::string encryption = RunCommand(encryptionCommand);
    const std::string key = t::QpdfFileKey(path, t::kAttachmentUser);
    const std::string textCommand =
        std::string("pdftotext -upw ") + t::kAttachmentUser + " '" + path + "' -";
    const std::string text = RunCommand(textCommand);
    ASSERT_NE(text.find(t::kAttachmentPageText), std::string::npos) << text;

    const std::vector<std::string> log = StampRun(path, t::kAttachmentUser);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], "Done.");
    int status = -1;
    const std::string check = RunCommand("qpdf --check " + password, &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(RunCommand(encryptionCommand), encryption);
    EXPECT_EQ(t::QpdfFileKey(path, t::kAttachmentUser), key);
    EXPECT_EQ(t::AttachmentsFromFileKey(path, key), t::ExpectedAttachmentLines(c));
    EXPECT_EQ(RunCommand(textCommand), text);
    EXPECT_TRUE(ShowsPictureInEveryReader(path, t::kAttachmentUser));
    tavex::EngineDocument* copy = tavex::DocOpenFile(context, path.c_str());
    EXPECT_EQ(tavex::DocCheckPassword(copy, t::kAttachmentUser), 1);
    EXPECT_EQ(t::EngineAttachments(copy), payloads);
    tavex::DocFree(copy);
  }
}

// Files saved incrementally, whose older object streams still hold objects
// that newer revisions moved, replaced or deleted: the stamped file shows
// the newest revision, as pypdf and pdftotext read it.
TEST(StampRunTest, IncrementallySavedSourcesKeepTheirNewestRevision) {
  ScratchDir scratch;
  const std::vector<tavex::test::RevisionFile> files = tavex::test::RevisionFiles();
  std::vector<std::string> paths;
  for (const tavex::test::RevisionFile& file : files) {
    SCOPED_TRACE(file.name);
    const std::string path = tavex::test::WriteFixture(
        scratch.path(), std::to_string(paths.size() + 1) + ".pdf", file.bytes);
    paths.push_back(path);
    const std::vector<std::string> log = StampRun(path, "");
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], "Done.");
    EXPECT_EQ(RunCommand("qpdf --check '" + path + "' 2>&1 | grep WARNING"), "");
    EXPECT_TRUE(ShowsPictureInEveryReader(path, ""));
  }
  const std::vector<std::string> probes = tavex::test::RevisionProbe(paths);
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(probes[i], files[i].newest) << files[i].name;
}

// Every page of the file as each reader shows it, in the order of kReaders.
std::vector<std::vector<test::Render>> RendersInEachReader(const std::string& path) {
  std::vector<std::vector<test::Render>> renders;
  for (test::Reader reader : test::kReaders) renders.push_back(test::RenderPages(path, "", reader));
  return renders;
}

// The file, stamped at the centre of each 200-point page: every page shows
// the picture there in both readers, and every pixel around it as the
// source showed it.
void ExpectStampedAtCentre(const std::vector<std::vector<test::Render>>& before,
                           const std::string& path, const std::vector<std::string>& pageNames) {
  const test::Render::Box picture{80, 90, 120, 110};
  const test::Render::Box settling{79, 89, 121, 111};  // readers round its edges either way
  const std::vector<std::vector<test::Render>> after = RendersInEachReader(path);
  for (size_t reader = 0; reader < after.size(); ++reader) {
    const char* name = test::ReaderName(test::kReaders[reader]);
    ASSERT_EQ(before[reader].size(), pageNames.size()) << name;
    ASSERT_EQ(after[reader].size(), pageNames.size()) << name;
    for (size_t page = 0; page < pageNames.size(); ++page) {
      const test::Render& render = after[reader][page];
      EXPECT_PRED2(test::NearlyEqual, render.Find([&](int x, int y) { return render.IsRed(x, y); }),
                   picture)
          << name << ": " << pageNames[page];
      EXPECT_TRUE(test::SameOutside(render, before[reader][page], {settling}))
          << name << ": " << pageNames[page];
    }
  }
}

// Page content other readers read though it is unusual (no bytes under a
// decoding filter, a wrong or missing Flate checksum, text in an empty font
// program) is stamped on every page, the pages after the first decoded
// ahead on the workers; the copy passes qpdf's check and keeps its text.
// Flate content cut before its final block ends is refused, and the file
// stays as it was.
TEST(StampRunTest, UnusualContentStreamsAreStamped) {
  ScratchDir scratch;
  const std::vector<tavex::test::StreamCase> cases = tavex::test::ReadableUnusualStreams();
  const std::string path = tavex::test::WriteFixture(
      scratch.path(), "unusual.pdf", tavex::test::BuildPdf(tavex::test::PagesDocument(cases)));
  const std::string textCommand = "pdftotext -q '" + path + "' - 2>/dev/null";
  const std::string text = RunCommand(textCommand);
  ASSERT_NE(text.find("Hi"), std::string::npos);
  const std::vector<std::vector<test::Render>> before = RendersInEachReader(path);
  const std::vector<std::string> log = StampRun(path, "");
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2], "Done.");
  EXPECT_EQ(RunCommand("qpdf --check '" + path + "' 2>&1 | grep WARNING"), "");
  EXPECT_EQ(RunCommand(textCommand), text);
  std::vector<std::string> pageNames;
  for (const tavex::test::StreamCase& c : cases) pageNames.push_back(c.name);
  ExpectStampedAtCentre(before, path, pageNames);

  const std::string drawing = tavex::test::LineDrawing(200);
  const tavex::test::StreamCase whole{"whole", "/Filter /FlateDecode",
                                      tavex::test::Deflated(drawing), drawing};
  for (const tavex::test::StreamCase& broken : tavex::test::BrokenFlateStreams()) {
    SCOPED_TRACE(broken.name);
    const std::string file = tavex::test::BuildPdf(tavex::test::PagesDocument({whole, broken}));
    const std::string refused = tavex::test::WriteFixture(scratch.path(), "broken.pdf", file);
    EXPECT_EQ(StampRun(refused, "")[2], "Error: Cos Object Level ( Flate )");
    EXPECT_EQ(tavex::test::ReadFileBytes(refused), file);
  }
}

// A file referencing a stream typed as an object stream that holds
// nothing, from its structure tree or from a page's resources, is stamped:
// the copy reads back, passes qpdf's check, keeps its text and still holds
// the stream where the source has it.
TEST(StampRunTest, ObjectStreamsHoldingNothingAreStamped) {
  ScratchDir scratch;
  int index = 0;
  for (const tavex::test::UnusualFile& file : tavex::test::EmptyObjectStreamFiles()) {
    SCOPED_TRACE(file.name);
    const std::string path = tavex::test::WriteFixture(
        scratch.path(), std::to_string(++index) + ".pdf", file.bytes);
    const std::string textCommand = "pdftotext -q '" + path + "' - 2>/dev/null";
    const std::string text = RunCommand(textCommand);
    const std::vector<std::vector<test::Render>> before = RendersInEachReader(path);
    const std::vector<std::string> log = StampRun(path, "");
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], "Done.");
    EXPECT_EQ(RunCommand("qpdf --check '" + path + "' 2>&1 | grep -i warning"), "");
    EXPECT_EQ(RunCommand(textCommand), text);
    ExpectStampedAtCentre(before, path, {file.name});
    EXPECT_EQ(tavex::test::ValuesAt(path, {file.streamAt, file.streamAt + " /N"}),
              "stream\nnumber\n");
  }
}

// Sources whose references name objects they do not hold, stamped with a
// link: every such reference still names nothing, the page holds the one
// link, and both readers show the picture. A source whose trailer names no
// catalog is refused and left as it was.
TEST(StampRunTest, ReferencesToNothingStayNothing) {
  ScratchDir scratch;
  const std::string url = "https://example.com/stamp";
  const std::string links = "python3 '" VANTREL_SOURCE_DIR "/tests/app/stamp/link_rects.py' '";
  int index = 0;
  for (const tavex::test::DanglingFile& file : tavex::test::DanglingReferenceFiles()) {
    SCOPED_TRACE(file.name);
    const std::string path = tavex::test::WriteFixture(
        scratch.path(), std::to_string(++index) + ".pdf", file.bytes);
    const std::vector<std::string> log = StampRun(path, "", url);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], "Done.");
    EXPECT_EQ(RunCommand("qpdf --check '" + path + "' 2>&1 | grep -i warning"), "");
    std::string nothing;
    for (size_t i = 0; i < file.voidAt.size(); ++i) nothing += "null\n";
    EXPECT_EQ(tavex::test::ValuesAt(path, file.voidAt), nothing);
    EXPECT_EQ(RunCommand(links + path + "' 2>&1"), "1 80 90 120 110 " + url + "\n");
    EXPECT_TRUE(ShowsPictureInEveryReader(path, ""));
  }
  for (const tavex::test::DanglingFile& file : tavex::test::MissingCatalogFiles()) {
    SCOPED_TRACE(file.name);
    const std::string path = tavex::test::WriteFixture(
        scratch.path(), std::to_string(++index) + ".pdf", file.bytes);
    const std::vector<std::string> log = StampRun(path, "", url);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], "Error: File Level ( Corrupted Trailer )");
    EXPECT_EQ(tavex::test::ReadFileBytes(path), file.bytes);
  }
}

// Pages whose boxes both readers show alike are stamped at the top-left
// of the area they show, every other pixel as the source's; where they
// show different areas (a reference to no object included, which the copy
// would write as null, moving MuPDF to a node's box) the file is refused
// with the reason and left byte for byte as it was.
TEST(StampRunTest, PageBoxesReadersShowDifferentlyAreRefused) {
  ScratchDir scratch;
  int index = 0;
  for (const tavex::test::PageBoxFile& file : tavex::test::PageBoxFiles()) {
    SCOPED_TRACE(file.label);
    const std::string path = tavex::test::WriteFixture(
        scratch.path(), std::to_string(++index) + ".pdf", file.bytes);
    std::vector<std::vector<test::Render>> before;
    for (test::Reader reader : test::kReaders) {
      before.push_back(test::RenderPages(path, "", reader));
    }
    const std::vector<std::string> log = StampRun(path, "", "", 0);
    ASSERT_EQ(log.size(), 4u);
    if (file.refused) {
      char reason[256];
      tavex::FormatErrorText(file.refused, reason);
      EXPECT_EQ(log[2], "Error: " + std::string(reason));
      EXPECT_EQ(tavex::test::ReadFileBytes(path), file.bytes);
      continue;
    }
    EXPECT_EQ(log[2], "Done.");
    for (size_t reader = 0; reader < before.size(); ++reader) {
      SCOPED_TRACE(test::ReaderName(test::kReaders[reader]));
      const std::vector<test::Render> after = test::RenderPages(path, "", test::kReaders[reader]);
      ASSERT_EQ(after.size(), 1u);
      ASSERT_EQ(before[reader].size(), 1u);
      const test::Render& render = after[0];
      const test::Render::Box picture =
          render.Find([&](int x, int y) { return render.IsRed(x, y) || render.IsBlue(x, y); });
      EXPECT_PRED2(test::NearlyEqual, picture, (test::Render::Box{0, 0, 40, 20}));
      EXPECT_TRUE(test::SameOutside(render, before[reader][0], {test::Render::Box{0, 0, 41, 21}}));
    }
  }
}

// A copy writes a reference to no object as null, which moves MuPDF from
// US Letter to the node's box: a file with such a page is refused even
// where that page is not stamped, and left byte for byte as it was; where
// the node holds no box, the copy shows the page as the file does.
TEST(StampRunTest, AnUnstampedPageACopyWouldShowOtherwiseIsRefused) {
  ScratchDir scratch;
  for (const char* nodeBox : {"/MediaBox [0 0 200 300]", ""}) {
    SCOPED_TRACE(nodeBox);
    tavex::test::PdfBuild build;
    build.objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 " + std::string(nodeBox) + " >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox 9 0 R >>"},
    };
    const std::string bytes = tavex::test::BuildPdf(build);
    const std::string path = tavex::test::WriteFixture(scratch.path(), "two.pdf", bytes);
    std::vector<std::vector<test::Render>> before;
    for (test::Reader reader : test::kReaders) {
      before.push_back(test::RenderPages(path, "", reader));
    }
    test::WorkerHarness harness;
    harness.worker->SingleFile = true;
    harness.worker->SourceFile = path;
    StampWithTestPicture(harness);
    harness.worker->Option.PageSelection = 1;
    harness.Run();
    ASSERT_EQ(harness.log.size(), 4u);
    if (*nodeBox) {
      EXPECT_EQ(harness.log[2], "Error: Page Level ( Invalid Rectangle Value )");
      EXPECT_EQ(tavex::test::ReadFileBytes(path), bytes);
      continue;
    }
    EXPECT_EQ(harness.log[2], "Done.");
    for (size_t reader = 0; reader < before.size(); ++reader) {
      SCOPED_TRACE(test::ReaderName(test::kReaders[reader]));
      const std::vector<test::Render> after = test::RenderPages(path, "", test::kReaders[reader]);
      ASSERT_EQ(after.size(), 2u);
      EXPECT_EQ(after[1].width, 612);
      EXPECT_TRUE(test::SameOutside(after[1], before[reader][1], {}));
    }
  }
}

// Pages that share one Annots array, with other pages or with a field's
// Kids, in a classic file and in object streams, stamped with a link on
// the first page, on all and on pages 2 to 3: each chosen page holds one
// link, no other page any, every page keeps the annotations it had and
// the field its widgets.
TEST(StampRunTest, PagesSharingAnnotsGetALinkOnlyWhereChosen) {
  ScratchDir scratch;
  const std::string url = "https://example.com/stamp";
  const std::string objectStreams = "--object-streams=generate";
  const struct {
    const char* name;
    std::string bytes;
    std::string layout;               // qpdf's options for the source
    std::vector<std::string> before;  // each page's annotations
    std::string fields;               // the field lines
  } sources[] = {
      {"two pages", tavex::test::PagesSharingAnnots(2), "", {"a b", "a b"}, ""},
      {"three pages", tavex::test::PagesSharingAnnots(3), "", {"a b", "a b", "a b"}, ""},
      {"three pages in object streams", tavex::test::PagesSharingAnnots(3), objectStreams,
       {"a b", "a b", "a b"}, ""},
      {"a page and a field's Kids", tavex::test::PageSharingAnnotsWithAField(), "",
       {"w1 w2", "c"}, "field g: w1 w2\n"},
      {"a page and a field's Kids in object streams", tavex::test::PageSharingAnnotsWithAField(),
       objectStreams, {"w1 w2", "c"}, "field g: w1 w2\n"},
  };
  const struct {
    const char* name;
    int selection, from, to;
  } selections[] = {{"first", 1, 0, 0}, {"all", 0, 0, 0}, {"2-3", 2, 2, 3}};
  int index = 0;
  for (const auto& source : sources) {
    for (const auto& selection : selections) {
      SCOPED_TRACE(std::string(source.name) + ", " + selection.name);
      const std::string built = tavex::test::WriteFixture(
          scratch.path(), "built" + std::to_string(++index) + ".pdf", source.bytes);
      const std::string path = scratch.File(std::to_string(index) + ".pdf");
      RunCommand("qpdf " + source.layout + " '" + built + "' '" + path + "'");
      test::WorkerHarness harness;
      harness.worker->SingleFile = true;
      harness.worker->SourceFile = path;
      harness.worker->RequestPasswords = false;
      StampWithTestPicture(harness);
      TWorkOption& option = harness.worker->Option;
      option.URL = url;
      option.PageSelection = selection.selection;
      option.FromPage = selection.from;
      option.ToPage = selection.to;
      harness.Run();
      ASSERT_EQ(harness.log.size(), 4u);
      EXPECT_EQ(harness.log[2], "Done.");
      EXPECT_EQ(RunCommand("qpdf --check '" + path + "' 2>&1 | grep -i warning"), "");
      std::string expected;
      for (size_t page = 1; page <= source.before.size(); ++page) {
        const bool chosen = PageSelected(option, static_cast<int>(page));
        expected += std::to_string(page) + " " + source.before[page - 1] +
                    (chosen ? " link:" + url : "") + "\n";
      }
      std::string annotations = tavex::test::PageAnnotations(path);
      // Which pages kept the shared array itself is the engine's concern.
      std::erase(annotations, '*');
      EXPECT_EQ(annotations, expected + source.fields);
    }
  }
}

// A page range with no page in one file of a folder: that file is left
// byte for byte and time for time as it was, with neither copy nor backup,
// and the log says why; the next file is stamped.
TEST(StampRunTest, ARangeWithNoPageInAFileLeavesItAsItIs) {
  ScratchDir scratch;
  const std::string folder = scratch.File("folder");
  mkdir(folder.c_str(), 0755);
  const std::string one = folder + "/one.pdf", three = folder + "/three.pdf";
  test::WriteSamplePdf(one);
  RunCommand("qpdf --empty --pages '" + one + "' '" + one + "' '" + one + "' -- '" + three + "'");
  // An old time, so a rewrite could not keep it by chance.
  const timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, one.c_str(), times, 0), 0);
  const std::string before = tavex::test::ReadFileBytes(one);
  test::WorkerHarness harness(true);
  harness.scriptedLister.folders[folder + "/"] = {{"one.pdf", EntryKind::kRegularFile},
                                                  {"three.pdf", EntryKind::kRegularFile}};
  harness.worker->SourceFolder = folder;
  harness.worker->CreateBackup = true;
  StampWithTestPicture(harness);
  TWorkOption& option = harness.worker->Option;
  option.PageSelection = 2;
  option.FromPage = 2;
  option.ToPage = 3;
  harness.Run();
  EXPECT_EQ(harness.log, (std::vector<std::string>{
                             "Process started [T]", "Try to open " + one,
                             one + " has no page in the range 2-3; left as it is",
                             "Try to open " + three, "Done.", "Process finished [T]"}));
  EXPECT_EQ(tavex::test::ReadFileBytes(one), before);
  struct stat info {};
  ASSERT_EQ(stat(one.c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1600000000);
  EXPECT_EQ(info.st_mtim.tv_nsec, 0);
  EXPECT_EQ(RunCommand("ls -A '" + folder + "'"), "one.pdf\nthree.pdf\nthree.pdf.old\n");
  const std::vector<test::Render> renders = test::RenderPages(three);
  ASSERT_EQ(renders.size(), 3u);
  for (size_t page = 0; page < 3; ++page) {
    const test::Render& render = renders[page];
    const bool red = render.Find([&](int x, int y) { return render.IsRed(x, y); }).left >= 0;
    EXPECT_EQ(red, page > 0) << "page " << page + 1;
  }
}

// A tagged file of 200-point pages, one per content: each page's content
// is one paragraph of the document's structure, marked with MCID 0.
std::string TaggedPdf(const std::vector<std::string>& contents) {
  tavex::test::PdfBuild build;
  const int count = static_cast<int>(contents.size());
  std::string kids, elements, parents;
  for (int n = 0; n < count; ++n) {
    const int page = 20 + 3 * n, stream = page + 1, element = page + 2;
    build.objects.push_back(
        {page, "<< /Type /Page /Parent 2 0 R /StructParents " + std::to_string(n) +
                   " /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                   std::to_string(stream) + " 0 R >>"});
    build.objects.push_back({stream, tavex::test::StreamBody("", contents[n])});
    build.objects.push_back({element, "<< /Type /StructElem /S /P /P 6 0 R /Pg " +
                                          std::to_string(page) + " 0 R /K 0 >>"});
    kids += std::to_string(page) + " 0 R ";
    elements += std::to_string(element) + " 0 R ";
    parents += std::to_string(n) + " [" + std::to_string(element) + " 0 R] ";
  }
  build.objects.push_back({1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 5 0 R "
                              "/MarkInfo << /Marked true >> >>"});
  build.objects.push_back({2, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                  std::to_string(count) + " /MediaBox [0 0 200 200] >>"});
  build.objects.push_back({3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  build.objects.push_back({5, "<< /Type /StructTreeRoot /K 6 0 R /ParentTree << /Nums [" +
                                  parents + "] >> /ParentTreeNextKey " + std::to_string(count) +
                                  " >>"});
  build.objects.push_back(
      {6, "<< /Type /StructElem /S /Document /P 5 0 R /K [" + elements + "] >>"});
  return tavex::test::BuildPdf(build);
}

std::string TaggedText(const std::string& text) {
  return "/P << /MCID 0 >> BDC BT /F1 12 Tf 20 150 Td (" + text + ") Tj ET EMC";
}

// Tagged pages keep their structure: one whose content ends open is
// closed and stamped, with the same structure text as before; one where a
// reader stops drawing, that readers read differently, or that ends open
// where nothing closes it as readers drew it (content that only a form
// XObject could keep from the picture, which would part its marked content
// from the structure tree), leaves the whole file as it is, and the log
// says why.
TEST(StampRunTest, TaggedPagesKeepTheirStructure) {
  ScratchDir scratch;
  const std::string stamped = scratch.File("stamped.pdf");
  tavex::test::WriteFileBytes(
      stamped,
      TaggedPdf({TaggedText("First paragraph"), TaggedText("Second paragraph") + " (open"}));
  const std::string structure = "pdfinfo -struct-text '" + stamped + "' 2>/dev/null";
  const std::string before = RunCommand(structure);
  ASSERT_NE(before.find("Second paragraph"), std::string::npos) << before;
  EXPECT_EQ(StampRun(stamped, ""),
            (std::vector<std::string>{"Process started [T]", "Try to open " + stamped, "Done.",
                                      "Process finished [T]"}));
  EXPECT_EQ(RunCommand(structure), before);
  for (test::Reader reader : test::kReaders) {
    const std::vector<test::Render> renders = test::RenderPages(stamped, "", reader);
    ASSERT_EQ(renders.size(), 2u);
    for (const test::Render& render : renders) {
      EXPECT_PRED2(test::NearlyEqual,
                   render.Find([&](int x, int y) { return render.IsRed(x, y); }),
                   (test::Render::Box{80, 90, 120, 110}))
          << test::ReaderName(reader);
    }
  }
  const std::vector<std::pair<std::string, std::string>> faults = {
      {"EGS9 gs " + TaggedText("Second"), ": a reader stops drawing page 2 before its end"},
      {TaggedText("Second") + " BI /W 4 /H 1 /F /AHx ID 00",
       ": the content of page 2 ends open where nothing can close it"},
      {TaggedText("Second") + " BI /W 4 /H 1 /BPC 8 /CS /G ID a",
       ": the content of page 2 ends open where nothing can close it"},
      {"1q " + TaggedText("Second"), ": readers read the content of page 2 differently"},
  };
  for (const auto& [content, reason] : faults) {
    SCOPED_TRACE(content);
    const std::string left = scratch.File("left.pdf");
    tavex::test::WriteFileBytes(left, TaggedPdf({TaggedText("First paragraph"), content}));
    const std::string bytes = tavex::test::ReadFileBytes(left);
    EXPECT_EQ(StampRun(left, ""),
              (std::vector<std::string>{"Process started [T]", "Try to open " + left,
                                        left + reason +
                                            ", and the page is tagged, so its content cannot "
                                            "move aside for the stamp; left as it is",
                                        "Process finished [T]"}));
    EXPECT_EQ(tavex::test::ReadFileBytes(left), bytes);
  }
}

// Files without pages in a folder, one with an empty tree and one whose
// tree lists itself as its only kid: each is left byte for byte as it
// was, with neither copy nor backup, and the log says why in place of
// "Done."; the next file is stamped.
TEST(StampRunTest, AFileWithoutPagesIsLeftAsItIs) {
  ScratchDir scratch;
  const std::string folder = scratch.File("folder");
  mkdir(folder.c_str(), 0755);
  const std::string empty = folder + "/empty.pdf", self = folder + "/self.pdf",
                    one = folder + "/one.pdf";
  std::vector<std::string> before;
  for (const auto& [path, kids] : {std::pair{empty, "[]"}, std::pair{self, "[2 0 R]"}}) {
    tavex::test::PdfBuild build;
    build.objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2, std::string("<< /Type /Pages /Kids ") + kids + " /Count 1 >>"}};
    tavex::test::WriteFileBytes(path, tavex::test::BuildPdf(build));
    before.push_back(tavex::test::ReadFileBytes(path));
  }
  test::WriteSamplePdf(one);
  test::WorkerHarness harness(true);
  harness.scriptedLister.folders[folder + "/"] = {{"empty.pdf", EntryKind::kRegularFile},
                                                  {"self.pdf", EntryKind::kRegularFile},
                                                  {"one.pdf", EntryKind::kRegularFile}};
  harness.worker->SourceFolder = folder;
  harness.worker->CreateBackup = true;
  StampWithTestPicture(harness);
  harness.Run();
  EXPECT_EQ(harness.log,
            (std::vector<std::string>{"Process started [T]", "Try to open " + empty,
                                      empty + " has no page; left as it is",
                                      "Try to open " + self, self + " has no page; left as it is",
                                      "Try to open " + one, "Done.", "Process finished [T]"}));
  EXPECT_EQ(tavex::test::ReadFileBytes(empty), before[0]);
  EXPECT_EQ(tavex::test::ReadFileBytes(self), before[1]);
  EXPECT_EQ(RunCommand("ls -A '" + folder + "'"), "empty.pdf\none.pdf\none.pdf.old\nself.pdf\n");
  EXPECT_TRUE(ShowsPictureInEveryReader(one, ""));
}

// A file met again through a link in a subfolder, walked first: it holds
// one picture, which both readers show, and the link is logged as the
// file stamped already.
TEST(StampRunTest, AFileMetTwiceHoldsOnePicture) {
  ScratchDir scratch;
  const std::string folder = scratch.File("folder");
  for (const std::string& path : {folder, folder + "/sub"}) mkdir(path.c_str(), 0755);
  const std::string source = folder + "/a.pdf", link = folder + "/sub/a.pdf";
  test::WriteSamplePdf(source);
  ASSERT_EQ(symlink("../a.pdf", link.c_str()), 0);
  test::WorkerHarness harness;
  harness.worker->SourceFolder = folder;
  harness.worker->ProcessSubfolders = true;
  StampWithTestPicture(harness);
  harness.Run();
  EXPECT_EQ(harness.log,
            (std::vector<std::string>{
                "Process started [T]", "Try to open " + link, "Done.", "Try to open " + source,
                source + " is " + link + ", stamped already in this run; left as it is",
                "Process finished [T]"}));
  // pdfimages' heading takes two lines.
  const std::string images = RunCommand("pdfimages -list '" + source + "'");
  EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 3) << images;
  EXPECT_TRUE(ShowsPictureInEveryReader(source, ""));
}

// The development tool under a file-size limit smaller than the stamped
// copy: the write fails instead of ending the program, the run logs the
// error with the system's reason, and the folder keeps exactly what it
// held.
TEST(StampRunTest, AFileSizeLimitFailsTheSaveNotTheProgram) {
  const std::string tool = std::string(VANTREL_BUILD_DIR) + "/bench/app/stamp-run";
  if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "stamp-run is not built";
  ScratchDir scratch;
  const std::string folder = scratch.File("folder");
  mkdir(folder.c_str(), 0755);
  const std::string source = folder + "/a.pdf";
  test::WriteSamplePdf(source);
  const std::string before = tavex::test::ReadFileBytes(source);
  const std::string picture = scratch.File("picture.png");
  RunCommand("convert -size 20x10 xc:red '" + picture + "'");
  int status = -1;
  const std::string log = RunCommand("ulimit -f 1 && '" + tool + "' --picture '" + picture +
                                         "' --backup '" + folder + "' 2>&1",
                                     &status);
  EXPECT_EQ(status, 0) << log;
  EXPECT_NE(log.find("\nError: General Level ( Cannot Save Buffer To File: File too large )\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\nProcess finished ["), std::string::npos) << log;
  EXPECT_EQ(tavex::test::ReadFileBytes(source), before);
  EXPECT_EQ(RunCommand("ls -A '" + folder + "'"), "a.pdf\n");
}

}  // namespace
}  // namespace vantrel
