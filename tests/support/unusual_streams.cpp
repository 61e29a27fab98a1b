/*
 * Builds stream data that decoders rarely meet, and documents that carry it. The stream cases come
 * in two lists: ReadableUnusualStreams gives the plain bytes each case decodes to, and
 * BrokenFlateStreams gives none. PagesDocument places each case as the content of one page.
 * EmptyObjectStreamFiles builds two whole files that reference an object stream holding no
 * objects. Flate data comes from Deflated, and the checksum helpers change or drop its last four
 * bytes.
 */
#include "support/unusual_streams.h"

namespace tavex::test {
namespace {

// Flate data of plain whose Adler-32, the last four bytes, is wrong.
std::string WrongChecksum(const std::string& plain) {
  std::string data = Deflated(plain);
  // XOR with 0x5a always changes the last byte, so the Adler-32 no longer matches while the
  // deflate data before it stays intact.
  data.back() = static_cast<char>(data.back() ^ 0x5a);
  return data;
}

// Flate data of plain without its Adler-32, the last four bytes.
std::string NoChecksum(const std::string& plain) {
  const std::string data = Deflated(plain);
  return data.substr(0, data.size() - 4);
}

// Plain text padded with spaces to whole rows of columns bytes.
std::string WholeRows(std::string plain, size_t columns) {
  // The outer modulo makes the padding zero for an exact multiple. With 8 columns, 20 bytes get (8
  // - 4) % 8 = 4 spaces, and 16 bytes get (8 - 0) % 8 = 0.
  plain.append((columns - plain.size() % columns) % columns, ' ');
  return plain;
}

// The rows of WholeRows(plain), each tagged 0: PNG's None.
std::string PngRows(const std::string& plain, size_t columns) {
  const std::string padded = WholeRows(plain, columns);
  std::string rows;
  // With a PNG predictor, each row carries its own leading tag byte. Tag 0 leaves the row
  // unchanged, so decoding yields the padded text.
  for (size_t at = 0; at < padded.size(); at += columns) rows += '\0' + padded.substr(at, columns);
  return rows;
}

}  // namespace

std::string LineDrawing(size_t size) {
  std::string text;
  // Whole lines are appended until size is reached, so the result can exceed size by up to one
  // line. The x values cycle within 10..69 and 141..190.
  for (int i = 0; text.size() < size; ++i) {
    text += std::to_string(10 + i % 60) + " 10 m " + std::to_string(190 - i % 50) + " 190 l S\n";
  }
  return text;
}

std::vector<StreamCase> ReadableUnusualStreams() {
  const std::string text = "BT /F1 12 Tf 20 20 Td (Hi) Tj ET\n";
  const std::string drawing = LineDrawing(200);
  const std::string large = LineDrawing(50000);  // several 16 KB pieces of output
  // Columns 8 matches PngRows(..., 8), so each encoded row is 9 bytes: the tag plus 8 data bytes.
  const std::string predictor = "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 8 >>";
  // Empty data under each filter decodes to nothing. In the hex-then-Flate case the data is only
  // ">", the hex end marker, so Flate receives zero bytes. The font case's empty program comes
  // from PagesDocument, which gives every page that font.
  return {
      {"empty Flate", "/Filter /FlateDecode", "", ""},
      {"empty ASCIIHex", "/Filter /ASCIIHexDecode", "", ""},
      {"empty ASCII85", "/Filter /ASCII85Decode", "", ""},
      {"empty LZW", "/Filter /LZWDecode", "", ""},
      {"empty Flate with a predictor", predictor, "", ""},
      {"empty filter array", "/Filter [/ASCII85Decode /FlateDecode]", "", ""},
      {"Flate after hex of nothing", "/Filter [/ASCIIHexDecode /FlateDecode]", ">", ""},
      {"text in a font whose program is empty", "/Filter /FlateDecode", Deflated(text), text},
      {"wrong checksum", "/Filter /FlateDecode", WrongChecksum(drawing), drawing},
      {"wrong checksum after several pieces", "/Filter /FlateDecode", WrongChecksum(large),
       large},
      {"wrong checksum with a predictor", predictor, WrongChecksum(PngRows(drawing, 8)),
       WholeRows(drawing, 8)},
      {"no checksum", "/Filter /FlateDecode", NoChecksum(drawing), drawing},
      {"no checksum after several pieces", "/Filter /FlateDecode", NoChecksum(large), large},
      {"no checksum with a predictor", predictor, NoChecksum(PngRows(drawing, 8)),
       WholeRows(drawing, 8)},
  };
}

std::vector<StreamCase> BrokenFlateStreams() {
  const std::string drawing = LineDrawing(2000);
  // whole.size() - 5 drops the four checksum bytes and the last deflate byte. size / 2 stops
  // partway through the data.
  const std::string whole = Deflated(drawing);
  // The last byte of the deflate data holds at least a bit of the final
  // block's end code: without it the block never ends.
  return {
      {"cut at the final block's end", "/Filter /FlateDecode", whole.substr(0, whole.size() - 5),
       ""},
      {"cut in the middle", "/Filter /FlateDecode", whole.substr(0, whole.size() / 2), ""},
  };
}

std::vector<UnusualFile> EmptyObjectStreamFiles() {
  const std::string content = "0 0 1 rg 20 20 60 60 re f\n" + LineDrawing(300);
  PdfBuild tree = OnePageDocument(content);
  // Replaces the bodies at indexes 0 and 2 with a tagged catalog and a page that names its
  // structure parents. This lets the structure tree starting at 5 reach page 3.
  tree.objects[0].body =
      "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 5 0 R /MarkInfo << /Marked true >> >>";
  tree.objects[2].body =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /StructParents 0 >>";
  tree.objects.push_back({5, "<< /Type /StructTreeRoot /K 6 0 R >>"});
  // The element's K is an object reference whose Obj is 7, so the empty stream is reached only
  // through the structure tree.
  tree.objects.push_back({6, "<< /Type /StructElem /S /Figure /P 5 0 R /Pg 3 0 R "
                             "/K << /Type /OBJR /Obj 7 0 R /Pg 3 0 R >> >>"});
  // N 0 and First 0 over empty data, with no filter: an object stream that holds no object.
  tree.objects.push_back({7, StreamBody("/Type /ObjStm /N 0 /First 0", "")});

  // The other objects lie in an object stream; the empty one is Flate
  // data of nothing, its First pointing past its data.
  PdfBuild resource = OnePageDocument(content);
  resource.objects[2].body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] "
                             "/Contents 4 0 R /Resources << /XObject << /Empty 5 0 R >> >> >>";
  resource.objects.push_back(
      {5, StreamBody("/Type /ObjStm /N 0 /First 12 /Filter /FlateDecode", Deflated(""))});
  // The catalog and page tree are copied out and erased from the plain objects, so they are
  // written only inside the object stream given to BuildXrefStreamPdf under the number 6.
  const PdfObject catalog = resource.objects[0], pages = resource.objects[1];
  resource.objects.erase(resource.objects.begin(), resource.objects.begin() + 2);
  // Each entry records the empty stream's number and the path that reaches it: 7 through the
  // structure element, and 5 through the page's XObject resources.
  return {
      {"from a structure element's object reference", BuildPdf(tree), 7,
       "/Root /StructTreeRoot /K /K /Obj"},
      {"from a page's resources", BuildXrefStreamPdf(resource, {{6, {catalog, pages}}}), 5,
       "/Root /Pages /Kids 0 /Resources /XObject /Empty"},
  };
}

PdfBuild PagesDocument(const std::vector<StreamCase>& cases) {
  const int pageCount = static_cast<int>(cases.size());
  std::string kids;
  // Page i is object 7 + 2i and its content is 8 + 2i, after the six shared objects, so three
  // cases use 7..12.
  for (int i = 0; i < pageCount; ++i) kids += std::to_string(7 + 2 * i) + " 0 R ";
  std::string widths;
  // Gives 95 widths of 500, one for each code from 32 to 126, matching FirstChar and LastChar.
  for (int code = 32; code <= 126; ++code) widths += "500 ";
  PdfBuild build;
  // Object 6, the FontFile2 program, is a Flate stream with no bytes, so every page's /F1 has an
  // empty font program.
  build.objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) + " >>"},
      {3, "<< /Font << /F1 4 0 R >> >>"},
      {4, "<< /Type /Font /Subtype /TrueType /BaseFont /Empty /FirstChar 32 /LastChar 126 "
          "/Widths [" + widths + "] /FontDescriptor 5 0 R >>"},
      {5, "<< /Type /FontDescriptor /FontName /Empty /Flags 32 /FontBBox [0 -200 1000 900] "
          "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 "
          "/FontFile2 6 0 R >>"},
      {6, StreamBody("/Filter /FlateDecode", "")},
  };
  for (int i = 0; i < pageCount; ++i) {
    build.objects.push_back({7 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] "
                                        "/Resources 3 0 R /Contents " +
                                            std::to_string(8 + 2 * i) + " 0 R >>"});
    // The case's entries and data are placed in the content stream as given. Kids and Count come
    // from the same pageCount, so they always agree.
    build.objects.push_back({8 + 2 * i, StreamBody(cases[i].entries, cases[i].data)});
  }
  return build;
}

}  // namespace tavex::test
