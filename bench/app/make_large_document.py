#!/usr/bin/env python3
"""Development tool: writes a large score-like PDF for the stamping benchmark.

  bench/app/make_large_document.py images|objects|mixed OUT.pdf [PAGES]

Every page (930 by default) has about 21 KB of Flate-compressed drawing:
staves, note heads and a few text marks. "images" adds to each page a
27 KB picture that does not compress (about 33 MB in all); "objects" adds
150 small form XObjects per page instead, drawn once each (about 140,000
objects in all), which is what makes an object-heavy file costly to hold;
"mixed" adds the picture and 60 form XObjects (about 42 MB, 60,000
objects). The same arguments always give the same file.

  bench/app/stamp_vs_qpdf.py BUILD_DIR OUT.pdf 1
"""
import random
import sys
import zlib


class Writer:
    def __init__(self):
        self.out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        self.offsets = {}

    def obj(self, number, body):
        self.offsets[number] = len(self.out)
        self.out += b"%d 0 obj\n" % number + body + b"\nendobj\n"

    def stream(self, number, entries, data):
        self.obj(number, b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data +
                 b"\nendstream")

    def finish(self, root):
        size = max(self.offsets) + 1
        table = len(self.out)
        self.out += b"xref\n0 %d\n0000000000 65535 f \n" % size
        for number in range(1, size):
            offset = self.offsets.get(number)
            self.out += b"%010d 00000 n \n" % offset if offset is not None else \
                b"0000000000 65535 f \n"
        self.out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
            size, root, table)
        return bytes(self.out)


def drawing(rng, extra):
    """About 21 KB of page content; extra is drawn first."""
    ops = ["0.4 w"]
    for staff in range(5):
        y = 700 - staff * 130
        ops += ["40 %d m 560 %d l S" % (y + line * 7, y + line * 7) for line in range(5)]
    ops += extra
    while sum(len(op) + 1 for op in ops) < 21000:
        x, y = rng.uniform(40, 560), rng.uniform(60, 760)
        ops.append("%.2f %.2f m %.2f %.2f %.2f %.2f %.2f %.2f c f" %
                   (x, y, x + 3, y + 2, x + 5, y - 1, x + 6, y + 1))
        if rng.random() < 0.1:
            ops.append("BT /F1 9 Tf %.1f %.1f Td (mf) Tj ET" % (x, y - 12))
    return ("\n".join(ops) + "\n").encode()


def make(kind, pages):
    rng = random.Random(7)
    writer = Writer()
    forms = {"images": 0, "objects": 150, "mixed": 60}[kind]
    stride = 3 + forms

    def page_number(index):
        return 10 + stride * index

    kids = b" ".join(b"%d 0 R" % page_number(i) for i in range(pages))
    writer.obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    writer.obj(2, b"<< /Type /Pages /Count %d /Kids [%s] >>" % (pages, kids))
    writer.obj(3, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    for index in range(pages):
        page = page_number(index)
        extra = []
        xobjects = []
        if kind != "objects":
            extra.append("q 150 0 0 60 400 40 cm /Im1 Do Q")
            xobjects.append(b"/Im1 %d 0 R" % (page + 2))
            writer.stream(page + 2, b"/Type /XObject /Subtype /Image /Width 150 /Height 60 "
                          b"/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
                          zlib.compress(rng.randbytes(150 * 60 * 3), 6))
        for form in range(forms):
            extra.append("q 1 0 0 1 %.2f %.2f cm /N%d Do Q" %
                         (rng.uniform(40, 560), rng.uniform(60, 760), form))
            xobjects.append(b"/N%d %d 0 R" % (form, page + 3 + form))
            writer.stream(page + 3 + form, b"/Type /XObject /Subtype /Form /BBox [0 0 5 5]",
                          b"0 0 m 2 1 3 3 1 4 c 0 2 l f")
        writer.obj(page, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
                   b"/Contents %d 0 R /Resources << /Font << /F1 3 0 R >> "
                   b"/XObject << %s >> >> >>" % (page + 1, b" ".join(xobjects)))
        writer.stream(page + 1, b"/Filter /FlateDecode", zlib.compress(drawing(rng, extra), 6))
    return writer.finish(1)


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("images", "objects", "mixed"):
        sys.exit(__doc__)
    pages = int(sys.argv[3]) if len(sys.argv) > 3 else 930
    with open(sys.argv[2], "wb") as out:
        out.write(make(sys.argv[1], pages))


if __name__ == "__main__":
    main()
