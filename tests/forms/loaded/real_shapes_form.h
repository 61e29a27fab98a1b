// A form of the shapes real producers write: a text field shown by two
// widgets without names, a check box with two widgets, nested names, a
// UTF-16 name, a list of [export display] pairs and a combo box with UTF-16
// options. Fields: shared, agree, person.first, Größe, colour, city.
#pragma once

#include <string>

#include "support/pdf_builder.h"

namespace tavex::test {

inline PdfBuild RealShapesForm() {
  // The appearance stream the producer drew for the old values.
  const std::string oldLook =
      StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 20]", "0 g 0 0 100 20 re f");
  const std::string widget = " /Subtype /Widget /P 3 0 R ";
  const std::string states = "/AP << /N << /Yes 41 0 R /Off 41 0 R >> >> ";
  PdfBuild build;
  build.objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] "
          "/Annots [6 0 R 7 0 R 9 0 R 10 0 R 12 0 R 14 0 R 17 0 R 20 0 R] >>"},
      {4, "<< /Fields [5 0 R 8 0 R 11 0 R 14 0 R 17 0 R 20 0 R] /DA (/Helv 0 Tf 0 g) "
          "/DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
          "/Encoding /WinAnsiEncoding >> >> >> >>"},
      // One text field shown in two places: its widgets have no names.
      {5, "<< /T (shared) /FT /Tx /V (old) /Kids [6 0 R 7 0 R] >>"},
      {6, "<< /Parent 5 0 R" + widget + "/Rect [10 250 110 270] /AP << /N 40 0 R >> >>"},
      // A stale value of the widget's own, which some producers leave.
      {7, "<< /Parent 5 0 R" + widget + "/Rect [150 250 250 270] /V (stale) /AP << /N 40 0 R >> >>"},
      // A check box with two widgets.
      {8, "<< /T (agree) /FT /Btn /V /Off /Kids [9 0 R 10 0 R] >>"},
      {9, "<< /Parent 8 0 R" + widget + "/Rect [10 220 20 230] /AS /Off " + states + ">>"},
      {10, "<< /Parent 8 0 R" + widget + "/Rect [30 220 40 230] /AS /Off " + states + ">>"},
      // Nested names: person.first.
      {11, "<< /T (person) /Kids [12 0 R] >>"},
      {12, "<< /T (first) /Parent 11 0 R /FT /Tx" + widget + "/Rect [10 190 110 210] >>"},
      // A UTF-16 name: Größe.
      {14, "<< /T <FEFF0047007200F600DF0065> /FT /Tx /V (M)" + widget + "/Rect [10 160 110 180] >>"},
      // A list of [export display] pairs.
      {17, "<< /T (colour) /FT /Ch /Opt [[(r) (Red)] [(g) (Green)] [(b) (Blue)]] /V (r) /I [0]" +
               widget + "/Rect [10 100 110 150] /AP << /N 40 0 R >> >>"},
      // A combo box whose options are UTF-16: München, Köln.
      {20, "<< /T (city) /FT /Ch /Ff 131072 /Opt [<FEFF004D00FC006E006300680065006E> "
           "<FEFF004B00F6006C006E>] /V <FEFF004B00F6006C006E> /I [1]" +
               widget + "/Rect [10 60 110 80] /AP << /N 40 0 R >> >>"},
      {40, oldLook},
      {41, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "")},
  };
  return build;
}

}  // namespace tavex::test
