#include <regex>
#include <string>
#include <vector>

#include "engine/core/document/document.h"
#include "engine/core/security/document_security.h"
#include "engine/core/document/page_list.h"
#include "engine/core/save/save.h"
#include "support/counting_allocator.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"
#include "support/real_files.h"
#include "support/save_support.h"

namespace tavex {
namespace {

using test::RaisedBy;
using test::RunCommand;

// A sample whose Pages node passes nothing down: every page carries its
// own MediaBox and Resources. Pages 1 and 3 share the font; page 2 shares
// page 1's content stream and has its own image; page 3 has a link.
test::PdfBuild FlatSample(int pageCount) {
  test::PdfBuild build;
  const std::string pixels(3 * 4 * 4, '\x80');
  const std::string kids[] = {"3 0 R", "4 0 R", "10 0 R"};
  std::string kidList;
  for (int i = 0; i < pageCount; ++i) kidList += kids[i] + " ";
  build.objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R /PageMode /UseNone >>"},
      {2, "<< /Type /Pages /Kids [" + kidList + "] /Count " + std::to_string(pageCount) + " >>"},
      {3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /MediaBox [0 0 300 400]"
          " /Resources << /Font << /F1 6 0 R >> >> >>"},
      {5, test::StreamBody("", "BT /F1 24 Tf 40 300 Td (Hello \\(world\\)) Tj ET")},
      {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
      {9, "<< /Title (Sample) /Producer (hand) >>"},
  };
  if (pageCount > 1) {
    build.objects.push_back(
        {4, "<< /Type /Page /Parent 2 0 R /Contents [5 0 R 7 0 R] /Rotate 90"
            " /MediaBox [0 0 300 400] /CropBox [10 10 290 390]"
            " /Resources << /Font << /F1 6 0 R >> /XObject << /Im1 8 0 R >> >> >>"});
    build.objects.push_back({7, test::StreamBody("", "q 100 0 0 100 50 50 cm /Im1 Do Q")});
    build.objects.push_back(
        {8, test::StreamBody("/Type /XObject /Subtype /Image /Width 4 /Height 4"
                             " /ColorSpace /DeviceRGB /BitsPerComponent 8",
                             pixels)});
  }
  if (pageCount > 2) {
    build.objects.push_back(
        {10, "<< /Type /Page /Parent 2 0 R /Contents 11 0 R /MediaBox [0 0 612 792]"
             " /Resources << /Font << /F1 6 0 R >> >>"
             " /Annots [<< /Type /Annot /Subtype /Link /Rect [10 10 100 40] /Border [0 0 0]"
             " /A << /S /URI /URI (https://example.org/) >> >>] >>"});
    build.objects.push_back({11, test::StreamBody("", "0 0 1 rg 100 100 200 200 re f BT /F1 12 Tf 20 20 Td (p3) Tj ET")});
  }
  build.trailerExtra = "/Info 9 0 R";
  return build;
}

struct Source {
  std::string name;
  std::string path;
};

// The flat sample as written by hand, by qpdf in several modes (tables,
// cross-reference streams, linearized) and by Ghostscript.
std::vector<Source> MakeSources(const std::string& folder, int pageCount) {
  const std::string stem = folder + "/flat" + std::to_string(pageCount);
  const std::string base = test::WriteFixture(folder, "flat" + std::to_string(pageCount) + ".pdf",
                                              test::BuildPdf(FlatSample(pageCount)));
  std::vector<Source> sources = {{"hand", base}};
  const std::pair<const char*, const char*> modes[] = {
      {"qpdf-classic", "--object-streams=disable"},
      {"qpdf-objstm", "--object-streams=generate"},
      {"qpdf-linearized", "--linearize"},
      {"qpdf-linearized-objstm", "--linearize --object-streams=generate"},
  };
  for (const auto& [name, options] : modes) {
    const std::string out = stem + "-" + name + ".pdf";
    RunCommand(std::string("qpdf ") + options + " " + base + " " + out + " 2>&1");
    sources.push_back({name, out});
  }
  const std::string gs = stem + "-gs.pdf";
  RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -o " + gs + " " + base + " 2>&1");
  sources.push_back({"gs-pdfwrite", gs});
  return sources;
}

class LinearizedWriterTest : public test::EngineTest {
 protected:
  // Opens source, writes it linearized to target; returns the raised code.
  ErrorCode Linearize(const std::string& source, const std::string& target,
                      const char* password = nullptr) {
    return RaisedBy(context, [&] {
      EngineDocument* document = DocOpenFile(context, source.c_str());
      if (password && DocCheckPassword(document, password) == 0) RaiseError(context, err::kOther);
      EngineStream* output = nullptr;
      EngineFinally(
          context,
          [&] {
            output = StreamOpenFile(context, target.c_str(), 1);
            DocWriteLinearized(document, output);
          },
          [&] {
            if (output) StreamClose(output);
            DocFree(document);
          });
    });
  }
  test::ScratchDir scratch;
};

// qpdf's linearization report.
std::string CheckLinearization(const std::string& path, int* status,
                               const std::string& options = "") {
  return RunCommand("qpdf " + options + " --check-linearization " + path + " 2>&1", status);
}

std::string PageImages(const std::string& path, const std::string& prefix, int pageCount) {
  RunCommand("rm -f " + prefix + "-*.ppm; pdftoppm -r 20 " + path + " " + prefix);
  std::string images;
  for (int page = 1; page <= pageCount; ++page) {
    images += test::ReadFileBytes(prefix + "-" + std::to_string(page) + ".ppm");
  }
  return images;
}

// qpdf finds no error, Poppler calls the file optimized, and the pages look
// as they did. The real files keep MediaBox and Resources on their Pages
// node, which the writer moves into the pages: qpdf refuses a linearized
// file whose Pages node still offers attributes to inherit.
TEST_F(LinearizedWriterTest, OutputPassesQpdfAndPopplerForEverySource) {
  std::vector<std::pair<int, Source>> sources;
  for (int pageCount : {1, 3}) {
    for (const Source& source : MakeSources(scratch.path(), pageCount)) {
      sources.push_back({pageCount, source});
    }
  }
  const std::string real = scratch.File("real");
  RunCommand("mkdir -p " + real);
  for (const test::RealFile& file : test::MakeRealFiles(real)) {
    sources.push_back({3, {"real-" + file.name, file.path}});
  }
  for (const auto& [pageCount, source] : sources) {
    SCOPED_TRACE(source.name + " with " + std::to_string(pageCount) + " pages");
    const std::string out = scratch.File(source.name + std::to_string(pageCount) + "-lin.pdf");
    ASSERT_EQ(Linearize(source.path, out), 0u);
    int status = 0;
    const std::string report = CheckLinearization(out, &status);
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report.find("ERROR"), std::string::npos) << report;
    EXPECT_EQ(report.find("error encountered"), std::string::npos) << report;
    EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
    EXPECT_NE(RunCommand("pdfinfo " + out).find("Optimized:       yes"), std::string::npos);
    // Poppler cannot read every source (hybrid files), so the source is
    // drawn as qpdf rewrites it.
    const std::string plain = scratch.File("plain.pdf");
    RunCommand("qpdf --object-streams=disable " + source.path + " " + plain + " 2>&1");
    const std::string before = PageImages(plain, scratch.File("in"), pageCount);
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(PageImages(out, scratch.File("out"), pageCount), before);
  }
}

// The objects of a file in file order: number and text, except for the
// text of the first two (the linearization dictionary and the hint stream),
// which hold offsets that move with the length of the file identifier.
std::vector<std::string> Objects(const std::string& bytes) {
  static const std::regex object("(\\d+) 0 obj([\\s\\S]*?)\\nendobj\\n");
  std::vector<std::string> objects;
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), object);
       it != std::sregex_iterator(); ++it) {
    objects.push_back(objects.size() < 2 ? (*it)[1].str() : (*it)[0].str());
  }
  return objects;
}

TEST_F(LinearizedWriterTest, SavingTheOutputAgainKeepsItsStructure) {
  for (const Source& source : MakeSources(scratch.path(), 3)) {
    SCOPED_TRACE(source.name);
    const std::string once = scratch.File("once.pdf");
    const std::string twice = scratch.File("twice.pdf");
    ASSERT_EQ(Linearize(source.path, once), 0u);
    ASSERT_EQ(Linearize(once, twice), 0u);
    const std::vector<std::string> first = Objects(test::ReadFileBytes(once));
    EXPECT_GT(first.size(), 10u);
    EXPECT_EQ(Objects(test::ReadFileBytes(twice)), first);
  }
}

// With PageMode UseOutlines the outline items come before the end of the
// first-page section (E), and the outline hint table describes them.
TEST_F(LinearizedWriterTest, OutlinesShownAtOpenGoToTheFirstPageSection) {
  test::PdfBuild build = FlatSample(3);
  build.objects[0].body = "<< /Type /Catalog /Pages 2 0 R /PageMode /UseOutlines /Outlines 12 0 R >>";
  build.objects.push_back({12, "<< /Type /Outlines /First 13 0 R /Last 14 0 R /Count 2 >>"});
  build.objects.push_back({13, "<< /Title (One) /Parent 12 0 R /Next 14 0 R /Dest [4 0 R /Fit] >>"});
  build.objects.push_back({14, "<< /Title (Two) /Parent 12 0 R /Prev 13 0 R /Dest [10 0 R /Fit] >>"});
  const std::string source = test::WriteFixture(scratch.path(), "outlines.pdf", test::BuildPdf(build));
  const std::string out = scratch.File("outlines-lin.pdf");
  ASSERT_EQ(Linearize(source, out), 0u);
  int status = 0;
  const std::string report = CheckLinearization(out, &status);
  EXPECT_EQ(status, 0) << report;
  EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
  EXPECT_EQ(report.find("error encountered"), std::string::npos) << report;
  const std::string bytes = test::ReadFileBytes(out);
  std::smatch end;
  ASSERT_TRUE(std::regex_search(bytes, end, std::regex("/E (\\d+)")));
  const size_t firstPageEnd = std::stoul(end[1]);
  EXPECT_LT(bytes.find("/Title(One)"), firstPageEnd);
  EXPECT_LT(bytes.find("/Title(Two)"), firstPageEnd);
}

// Six pages that share fonts, images, a form and a content stream in
// different ways: Helvetica on every page, Courier on pages 2 and 3, an
// image on pages 1, 3 and 5, another on page 2 and inside a form that pages
// 0 and 4 draw, a content stream that pages 3 and 5 share; a link on page 1
// and a text note with its popup on page 2.
test::PdfBuild SharedResourcesSample() {
  test::PdfBuild build;
  const std::string pixels(3 * 2 * 2, '\x40');
  const std::string image = "/Type /XObject /Subtype /Image /Width 2 /Height 2"
                            " /ColorSpace /DeviceRGB /BitsPerComponent 8";
  build.objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R] /Count 6 >>"},
      {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"},
      {7, test::StreamBody(image, pixels)},
      {8, test::StreamBody(image, std::string(12, '\x90'))},
      {9, test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 100]"
                           " /Resources << /Font << /T 5 0 R >> /XObject << /I 8 0 R >> >>",
                           "q 50 0 0 50 0 0 cm /I Do Q BT /T 10 Tf 0 60 Td (form) Tj ET")},
      {30, test::StreamBody("", "BT /H 12 Tf 20 20 Td (shared content) Tj ET")},
  };
  auto page = [&](int number, const std::string& resources, const std::string& content,
                  const std::string& extra) {
    build.objects.push_back(
        {number, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + content +
                     " /Resources << " + resources + " >> " + extra + ">>"});
  };
  auto content = [&](int number, const std::string& text) {
    build.objects.push_back({number, test::StreamBody("", text)});
  };
  page(10, "/Font << /H 3 0 R >> /XObject << /F 9 0 R >>", "20 0 R", "");
  content(20, "BT /H 12 Tf 20 150 Td (one) Tj ET /F Do");
  page(11, "/Font << /H 3 0 R >> /XObject << /I 7 0 R >>", "21 0 R", "/Annots [40 0 R] ");
  content(21, "BT /H 12 Tf 20 150 Td (two) Tj ET q 20 0 0 20 50 50 cm /I Do Q");
  page(12, "/Font << /H 3 0 R /C 4 0 R >> /XObject << /J 8 0 R >>", "22 0 R",
       "/Annots [41 0 R 42 0 R] ");
  content(22, "BT /C 12 Tf 20 150 Td (three) Tj ET q 20 0 0 20 50 50 cm /J Do Q");
  page(13, "/Font << /H 3 0 R /C 4 0 R >> /XObject << /I 7 0 R >>", "[23 0 R 30 0 R]", "");
  content(23, "BT /C 12 Tf 20 150 Td (four) Tj ET q 20 0 0 20 50 50 cm /I Do Q");
  page(14, "/Font << /H 3 0 R >> /XObject << /F 9 0 R >>", "24 0 R", "");
  content(24, "BT /H 12 Tf 20 150 Td (five) Tj ET /F Do");
  page(15, "/Font << /H 3 0 R >> /XObject << /I 7 0 R >>", "[25 0 R 30 0 R]", "");
  content(25, "BT /H 12 Tf 20 150 Td (six) Tj ET q 20 0 0 20 50 50 cm /I Do Q");
  build.objects.push_back({40, "<< /Type /Annot /Subtype /Link /Rect [10 10 60 30] /Border [0 0 0]"
                               " /Dest [13 0 R /Fit] >>"});
  build.objects.push_back({41, "<< /Type /Annot /Subtype /Text /Rect [100 100 120 120]"
                               " /Contents (note) /Popup 42 0 R >>"});
  build.objects.push_back({42, "<< /Type /Annot /Subtype /Popup /Rect [120 100 200 160]"
                               " /Parent 41 0 R >>"});
  build.trailerExtra = "/Info 6 0 R";
  build.objects.push_back({6, "<< /Title (Shared) >>"});
  return build;
}

// The flat sample with outlines over pages 2 and 3, shown at open when
// pageMode is UseOutlines.
test::PdfBuild OutlinesSample(const std::string& pageMode) {
  test::PdfBuild build = FlatSample(3);
  build.objects[0].body =
      "<< /Type /Catalog /Pages 2 0 R /PageMode /" + pageMode + " /Outlines 12 0 R >>";
  build.objects.push_back({12, "<< /Type /Outlines /First 13 0 R /Last 14 0 R /Count 2 >>"});
  build.objects.push_back(
      {13, "<< /Title (One) /Parent 12 0 R /Next 14 0 R /A << /S /GoTo /D [4 0 R /Fit] >> >>"});
  build.objects.push_back({14, "<< /Title (Two) /Parent 12 0 R /Prev 13 0 R /Dest [10 0 R /Fit] >>"});
  return build;
}

// The flat sample with thumbnails: the first page's own, one that pages 2
// and 3 share.
test::PdfBuild ThumbnailsSample() {
  test::PdfBuild build = FlatSample(3);
  const std::string thumb = "/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8";
  build.objects.push_back({12, test::StreamBody(thumb, std::string(12, '\x20'))});
  build.objects.push_back({13, test::StreamBody(thumb, std::string(12, '\xe0'))});
  for (auto& object : build.objects) {
    const std::string thumbOf = object.number == 3 ? "12" : "13";
    if (object.number == 3 || object.number == 4 || object.number == 10) {
      object.body.insert(object.body.size() - 2, " /Thumb " + thumbOf + " 0 R");
    }
  }
  return build;
}

// The flat sample with a form (a field on the first page, one with a
// widget on each later page) and an article thread through all pages.
test::PdfBuild FormAndThreadSample() {
  test::PdfBuild build = FlatSample(3);
  build.objects[0].body =
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R 21 0 R]"
      " /DR << /Font << /Helv 6 0 R >> >> /DA (/Helv 0 Tf 0 g) >> /Threads [30 0 R] >>";
  const std::string widget = "/Type /Annot /Subtype /Widget /F 4 /DA (/Helv 10 Tf 0 g) ";
  build.objects.push_back({20, "<< /FT /Tx /T (first) /V (one) " + widget +
                                   "/Rect [10 10 110 30] /P 3 0 R >>"});
  build.objects.push_back({21, "<< /FT /Tx /T (later) /V (two) /Kids [22 0 R 23 0 R] >>"});
  build.objects.push_back({22, "<< " + widget + "/Parent 21 0 R /Rect [10 10 110 30] /P 4 0 R >>"});
  build.objects.push_back({23, "<< " + widget + "/Parent 21 0 R /Rect [10 10 110 30] /P 10 0 R >>"});
  build.objects.push_back({30, "<< /Type /Thread /F 31 0 R /I << /Title (Story) >> >>"});
  build.objects.push_back({31, "<< /Type /Bead /T 30 0 R /N 32 0 R /V 33 0 R /P 3 0 R /R [0 0 100 100] >>"});
  build.objects.push_back({32, "<< /Type /Bead /T 30 0 R /N 33 0 R /V 31 0 R /P 4 0 R /R [0 0 100 100] >>"});
  build.objects.push_back({33, "<< /Type /Bead /T 30 0 R /N 31 0 R /V 32 0 R /P 10 0 R /R [0 0 100 100] >>"});
  for (auto& object : build.objects) {
    if (object.number == 3) object.body.insert(object.body.size() - 2, " /Annots [20 0 R] /B [31 0 R]");
    if (object.number == 4) object.body.insert(object.body.size() - 2, " /Annots [22 0 R] /B [32 0 R]");
  }
  // Page 3 has a link already: its widget joins it.
  for (auto& object : build.objects) {
    if (object.number == 10) {
      object.body.replace(object.body.find("/Annots ["), 9, "/B [33 0 R] /Annots [23 0 R ");
    }
  }
  return build;
}

// qpdf checks each file clean: no warning from --check, whose exit status
// is 0, and none from --check-linearization.
void ExpectCleanLinearized(const std::string& path, const std::string& password = "") {
  const std::string pass = password.empty() ? "" : " --password=" + password;
  int status = -1;
  const std::string check = RunCommand("qpdf --check" + pass + " " + path + " 2>&1", &status);
  EXPECT_EQ(status, 0) << check;
  EXPECT_NE(check.find("File is linearized"), std::string::npos) << check;
  EXPECT_EQ(RunCommand("qpdf --check-linearization" + pass + " " + path + " 2>&1", &status),
            path + ": no linearization errors\n");
  EXPECT_EQ(status, 0);
}

// Linearized sources made by qpdf, opened and saved again, then the output
// saved once more; and a new document, which is written linearized unless
// told otherwise. The hint tables describe every file as it is. One source
// is not linearized but names its stream lengths by reference, which an AES
// encrypted output writes as direct values.
TEST_F(LinearizedWriterTest, HintTablesDescribeEveryLinearizedFile) {
  const struct {
    const char* name;
    test::PdfBuild build;
    const char* qpdfOptions;
    const char* password;
  } cases[] = {
      {"one-page", FlatSample(1), "", ""},
      {"shared-resources", SharedResourcesSample(), "", ""},
      {"outlines-shown", OutlinesSample("UseOutlines"), "", ""},
      {"outlines-closed", OutlinesSample("UseNone"), "", ""},
      {"thumbnails", ThumbnailsSample(), "", ""},
      {"form-and-thread", FormAndThreadSample(), "", ""},
      {"rc4", SharedResourcesSample(),
       "--allow-weak-crypto --encrypt user owner 128 --use-aes=n --", "user"},
      {"aes-128", OutlinesSample("UseOutlines"), "--encrypt user owner 128 --use-aes=y --", "user"},
      {"aes-128-length-objects", SharedResourcesSample(),
       "--qdf --object-streams=disable --encrypt user owner 128 --use-aes=y --", "user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string plain = test::WriteFixture(scratch.path(), std::string(c.name) + ".pdf",
                                                 test::BuildPdf(c.build));
    const std::string source = scratch.File(std::string(c.name) + "-qpdf.pdf");
    const bool qdf = std::string(c.qpdfOptions).find("--qdf") != std::string::npos;
    RunCommand(std::string("qpdf ") + (qdf ? "" : "--linearize ") + c.qpdfOptions + " " + plain +
               " " + source);
    if (!qdf) ExpectCleanLinearized(source, c.password);
    const char* password = *c.password ? c.password : nullptr;
    const std::string once = scratch.File(std::string(c.name) + "-once.pdf");
    ASSERT_EQ(Linearize(source, once, password), 0u);
    ExpectCleanLinearized(once, c.password);
    const std::string twice = scratch.File(std::string(c.name) + "-twice.pdf");
    ASSERT_EQ(Linearize(once, twice, password), 0u);
    ExpectCleanLinearized(twice, c.password);
  }

  SCOPED_TRACE("new document");
  const std::string created = scratch.File("new.pdf");
  ASSERT_EQ(RaisedBy(context,
                     [&] {
                       EngineDocument* document = DocNew(context);
                       for (int i = 0; i < 3; ++i) DocAppendStandardPage(document, 1, i % 2);
                       test::WriteFileBytes(created, test::SaveToString(document));
                       DocFree(document);
                     }),
            0u);
  ExpectCleanLinearized(created);
}

// A document made in memory, its pages appended.
TEST_F(LinearizedWriterTest, NewDocumentWithAppendedPages) {
  const std::string out = scratch.File("new-lin.pdf");
  ASSERT_EQ(RaisedBy(context, [&] {
              EngineDocument* document = DocNew(context);
              DocAppendPage(document, 300, 400);
              DocAppendStandardPage(document, 1, 0);
              EngineStream* output = StreamOpenFile(context, out.c_str(), 1);
              DocWriteLinearized(document, output);
              StreamClose(output);
              DocFree(document);
            }),
            0u);
  int status = 0;
  const std::string report = CheckLinearization(out, &status);
  EXPECT_NE(report.find("no linearization errors"), std::string::npos) << report;
  EXPECT_NE(RunCommand("pdfinfo " + out).find("Pages:           2"), std::string::npos);
}

// Encrypted sources keep their security: the output asks for the same
// password, passes qpdf and shows the same pages.
TEST_F(LinearizedWriterTest, EncryptedSourcesStayEncrypted) {
  const std::string plain =
      test::WriteFixture(scratch.path(), "plain.pdf", test::BuildPdf(FlatSample(3)));
  const std::pair<const char*, const char*> methods[] = {
      {"rc4-40", "40 --"}, {"rc4-128", "128 --use-aes=n --"}, {"aes-128", "128 --use-aes=y --"}};
  for (const char* layout : {"--object-streams=disable", "--object-streams=generate"}) {
    for (const auto& [name, options] : methods) {
      SCOPED_TRACE(std::string(name) + " " + layout);
      const std::string source = scratch.File(std::string(name) + ".pdf");
      RunCommand(std::string("qpdf --allow-weak-crypto ") + layout + " --encrypt user owner " +
                 options + " " + plain + " " + source + " 2>&1");
      const std::string out = scratch.File(std::string(name) + "-lin.pdf");
      ASSERT_EQ(Linearize(source, out, "user"), 0u);
      int status = 0;
      const std::string report = CheckLinearization(out, &status, "--password=user");
      EXPECT_EQ(report.find("error encountered"), std::string::npos) << report;
      EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
      EXPECT_NE(RunCommand("qpdf --show-encryption --password=user " + out + " 2>&1")
                    .find("R = "),
                std::string::npos);
      EXPECT_NE(RunCommand("pdfinfo -upw user " + out).find("Encrypted:       yes"),
                std::string::npos);
      const std::string before = PageImages(plain, scratch.File("in"), 3);
      RunCommand("rm -f " + scratch.File("out") + "-*.ppm; pdftoppm -upw user -r 20 " + out + " " +
                 scratch.File("out"));
      std::string after;
      for (int page = 1; page <= 3; ++page) {
        after += test::ReadFileBytes(scratch.File("out") + "-" + std::to_string(page) + ".ppm");
      }
      EXPECT_EQ(after, before);
    }
  }
}

// New security is written for the save only: the output asks for the new
// password, and the document keeps no key or identifier of it.
TEST_F(LinearizedWriterTest, NewSecurityIsWrittenForTheSaveOnly) {
  const std::string source =
      test::WriteFixture(scratch.path(), "sample.pdf", test::SampleDocument());
  for (const auto& [keyMode, revision] : {std::pair{0, "R = 2"}, std::pair{1, "R = 3"}}) {
    SCOPED_TRACE(revision);
    const std::string out = scratch.File("secure-lin.pdf");
    ASSERT_EQ(RaisedBy(context,
                       [&, keyMode = keyMode] {  // clang 14 captures no binding
                         EngineDocument* document = DocOpenFile(context, source.c_str());
                         DocSetSecurity(document, 1, keyMode, "u", "o");
                         EngineStream* output = StreamOpenFile(context, out.c_str(), 1);
                         DocWriteLinearized(document, output);
                         StreamClose(output);
                         EXPECT_EQ(document->security.setUpForSave, 0);
                         EXPECT_EQ(document->security.fileId, CosGetNull(document));
                         DocFree(document);
                       }),
              0u);
    int status = 0;
    const std::string report = CheckLinearization(out, &status, "--password=u");
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report.find("ERROR"), std::string::npos) << report;
    EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
    EXPECT_NE(RunCommand("qpdf --show-encryption --password=u " + out + " 2>&1").find(revision),
              std::string::npos);
  }
}

// A failed allocation anywhere in the save, with no security, the loaded
// one or new security, leaves nothing allocated and the document without
// the security of the save.
TEST_F(LinearizedWriterTest, AllocationFailuresLeaveNothingBehind) {
  const std::string plain = test::SampleDocument();
  const std::string source = test::WriteFixture(scratch.path(), "sample.pdf", plain);
  const std::string aes = scratch.File("aes.pdf");
  RunCommand("qpdf --encrypt u o 128 --use-aes=y -- " + source + " " + aes + " 2>&1");
  const std::string encrypted = test::ReadFileBytes(aes);
  ASSERT_FALSE(encrypted.empty());
  const struct {
    const char* name;
    const std::string& bytes;
    bool newSecurity;
  } cases[] = {{"plain", plain, false}, {"kept", encrypted, false}, {"new", plain, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool succeeded = false;
    for (uint64_t failAt = 1; !succeeded; ++failAt) {
      EngineContext* counting = test::CreateCountingContext();
      EngineDocument* document =
          DocOpenMemory(counting, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
      if (DocIsEncrypted(document)) {
        ASSERT_EQ(DocCheckPassword(document, "u"), 1);
      }
      if (c.newSecurity) DocSetSecurity(document, 1, 1, "u", "o");
      EngineStream* output = StreamNewMemory(counting, 0);
      test::FailAllocation(failAt);
      const ErrorCode code = RaisedBy(counting, [&] { DocWriteLinearized(document, output); });
      test::FailAllocation(0);
      ASSERT_TRUE(code == 0 || code == err::kNotEnoughMemory) << failAt;
      succeeded = code == 0;
      EXPECT_EQ(document->security.setUpForSave, 0);
      StreamClose(output);
      DocFree(document);
      DestroyEngineContext(counting);
      ASSERT_EQ(test::LiveBlocks(), 0) << "allocation " << failAt;
    }
  }
}

TEST_F(LinearizedWriterTest, ADocumentWithoutPagesIsRefused) {
  EngineDocument* document = DocNew(context);
  EngineStream* output = StreamNewMemory(context, 0);
  EXPECT_EQ(RaisedBy(context, [&] { DocWriteLinearized(document, output); }), 0x20005u);
  StreamClose(output);
  DocFree(document);
}

}  // namespace
}  // namespace tavex
