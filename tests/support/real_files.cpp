#include "support/real_files.h"

#include <stdexcept>

#include <zlib.h>

#include "support/pdf_builder.h"

namespace tavex::test {
namespace {

PdfBuild SampleBuild() {
  PdfBuild build;
  const std::string pixels(3 * 4 * 4, '\x80');
  build.objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R /PageMode /UseNone >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 10 0 R] /Count 3 /MediaBox [0 0 300 400]"
          " /Resources << /Font << /F1 6 0 R >> /XObject << /Im1 8 0 R >> >> >>"},
      {3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R"
          " /Annots [<< /Type /Annot /Subtype /Link /Rect [10 10 100 40] /Border [0 0 0]"
          " /A << /S /URI /URI (https://example.org/a\\(b\\)) >> >>] >>"},
      {4, "<< /Type /Page /Parent 2 0 R /Contents [5 0 R 7 0 R] /Rotate 90"
          " /CropBox [10 10 290 390] >>"},
      {5, StreamBody("", "BT /F1 24 Tf 40 300 Td (Hello \\(world\\)) Tj ET")},
      {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
      {7, StreamBody("", "q 100 0 0 100 50 50 cm /Im1 Do Q")},
      {8, StreamBody("/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB"
                     " /BitsPerComponent 8",
                     pixels)},
      {9, "<< /Title (Sample \\351t\\351) /Author <feff0041006c0069> /Producer (hand) >>"},
      {10, "<< /Type /Page /Parent 2 0 R /Contents 11 0 R /MediaBox [0 0 612 792] >>"},
      {11, StreamBody("", "0 0 1 rg 100 100 200 200 re f")},
  };
  build.trailerExtra = "/Info 9 0 R";
  return build;
}

void Run(const std::string& command) {
  int status = 0;
  const std::string output = RunCommand(command + " 2>&1", &status);
  // qpdf exits 3 for warnings; the file is still written.
  if (status != 0 && status != 3) {
    throw std::runtime_error("fixture command failed: " + command + "\n" + output);
  }
}

std::string Deflate(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size,
           reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()));
  out.resize(size);
  return out;
}

}  // namespace

std::string SampleDocument() { return BuildPdf(SampleBuild()); }

std::vector<RealFile> MakeRealFiles(const std::string& folder) {
  const std::string base = WriteFixture(folder, "sample.pdf", SampleDocument());
  std::vector<RealFile> files = {{"hand-classic", base}};
  const struct {
    const char* name;
    const char* options;
  } qpdfModes[] = {
      {"qpdf-classic", "--object-streams=disable"},
      {"qpdf-objstm", "--object-streams=generate"},
      {"qpdf-linearized", "--linearize --object-streams=disable"},
      {"qpdf-linearized-objstm", "--linearize --object-streams=generate"},
  };
  for (const auto& mode : qpdfModes) {
    const std::string out = folder + "/" + mode.name + ".pdf";
    Run(std::string("qpdf ") + mode.options + " " + base + " " + out);
    files.push_back({mode.name, out});
  }
  const std::string gs = folder + "/gs-pdfwrite.pdf";
  Run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -o " + gs + " " + base);
  files.push_back({"gs-pdfwrite", gs});
  files.push_back({"hand-incremental", WriteFixture(folder, "incremental.pdf", IncrementalDocument())});
  files.push_back({"hand-hybrid", WriteFixture(folder, "hybrid.pdf", HybridDocument())});
  return files;
}

std::string IncrementalDocument() {
  std::string file = SampleDocument();
  const size_t firstXref = std::stoul(file.substr(file.rfind("startxref") + 10));
  const size_t contentOffset = file.size();
  file += "5 0 obj\n" + StreamBody("", "BT /F1 30 Tf 20 200 Td (Updated) Tj ET") + "\nendobj\n";
  const size_t infoOffset = file.size();
  file += "9 0 obj\n<< /Title (Updated) /Producer (hand) >>\nendobj\n";
  const size_t xref = file.size();
  char rows[128];
  std::snprintf(rows, sizeof rows, "xref\n5 1\n%010zu 00000 n \n9 1\n%010zu 00000 n \n",
                contentOffset, infoOffset);
  file += rows;
  file += "trailer\n<< /Size 12 /Root 1 0 R /Info 9 0 R /Prev " + std::to_string(firstXref) +
          " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return file;
}

std::string HybridDocument() {
  // The catalog moves into object stream 12; the table marks it free and
  // the XRefStm stream, written before the table, places it.
  PdfBuild build = SampleBuild();
  const std::string catalog = build.objects[0].body;
  build.objects.erase(build.objects.begin());
  const std::string header = "1 0 ";
  build.objects.push_back(
      {12, StreamBody("/Type /ObjStm /N 1 /First " + std::to_string(header.size()),
                      header + catalog)});
  std::string file = BuildPdf(build);
  // Take the table and trailer off; keep the objects.
  const size_t tableAt = file.find("xref\n0 ");
  std::string body = file.substr(0, tableAt);
  // Row per object 0..12: type 2 for the catalog, type 1 for the rest.
  std::string rows;
  auto row = [&](int type, size_t field2, int field3) {
    rows += static_cast<char>(type);
    rows += static_cast<char>((field2 >> 24) & 255);
    rows += static_cast<char>((field2 >> 16) & 255);
    rows += static_cast<char>((field2 >> 8) & 255);
    rows += static_cast<char>(field2 & 255);
    rows += static_cast<char>(field3);
  };
  row(0, 0, 255);
  row(2, 12, 0);
  for (int n = 2; n <= 12; ++n) row(1, body.find("\n" + std::to_string(n) + " 0 obj\n") + 1, 0);
  const size_t streamOffset = body.size();
  const std::string compressed = Deflate(rows);
  body += "13 0 obj\n" +
          StreamBody("/Type /XRef /Size 14 /Index [0 13] /W [1 4 1] /Filter /FlateDecode", compressed) +
          "\nendobj\n";
  const size_t xref = body.size();
  body += "xref\n0 14\n0000000000 65535 f \n0000000000 00001 f \n";
  for (int n = 2; n <= 12; ++n) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n",
                  body.find("\n" + std::to_string(n) + " 0 obj\n") + 1);
    body += line;
  }
  char line[32];
  std::snprintf(line, sizeof line, "%010zu 00000 n \n", streamOffset);
  body += line;
  body += "trailer\n<< /Size 14 /Root 1 0 R /Info 9 0 R /XRefStm " +
          std::to_string(streamOffset) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return body;
}

}  // namespace tavex::test
