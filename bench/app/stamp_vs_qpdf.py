#!/usr/bin/env python3
"""Development benchmark: stamp-run against qpdf --overlay, whole processes.

Stamps every page of a large document with bench/stamp-run and overlays the
same picture, made into a one-page PDF, with qpdf, side by side in one run,
and prints the wall time and peak memory of each and their ratios. Goals:
stamp-run in at most 0.15 of qpdf's time, with at most half its peak memory.

  bench/app/stamp_vs_qpdf.py BUILD_DIR [SOURCE.pdf [COPIES]]

Without SOURCE the document is the large mixed score that
bench/app/make_large_document.py writes (930 pages, 42 MB: drawing, a
picture and small forms on every page). A SOURCE is repeated COPIES times
(default 20) to make the document; with COPIES 1 it is taken as it is (to
keep a linearized source linearized).
"""
import os
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

MAKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "make_large_document.py")


def png(path, width, height):
    """A red picture with a blue top-left quarter, as an RGB PNG."""
    rows = b""
    for y in range(height):
        row = bytearray(b"\0")
        for x in range(width):
            row += b"\0\0\xff" if x < width // 2 and y < height // 2 else b"\xff\0\0"
        rows += bytes(row)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(rows)))
        out.write(chunk(b"IEND", b""))


def media_box(document):
    """The first page's MediaBox as pdfinfo gives it."""
    info = subprocess.run(["pdfinfo", "-box", "-f", "1", "-l", "1", document], check=True,
                          capture_output=True, text=True).stdout
    for line in info.splitlines():
        if line.startswith("Page    1 MediaBox:"):
            return line.split(":", 1)[1].split()
    sys.exit("no MediaBox in " + document)


def blank_page(path, box):
    """A one-page PDF with an empty page of the given box."""
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [%s] >>" % " ".join(box),
    ]
    out = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body.encode())
    table = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, table)
    with open(path, "wb") as file:
        file.write(out)


def measure(command):
    """Wall seconds and peak resident kilobytes of one child process."""
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.monotonic() - start
    if status != 0:
        sys.exit("failed: " + " ".join(command))
    return seconds, usage.ru_maxrss


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    stamp_run = os.path.join(build, "bench", "app", "stamp-run")
    work = tempfile.mkdtemp(prefix="stamp-bench-")
    try:
        if len(sys.argv) > 2:
            source = sys.argv[2]
            copies = int(sys.argv[3]) if len(sys.argv) > 3 else 20
        else:
            source = os.path.join(work, "score.pdf")
            subprocess.run([sys.executable, MAKER, "mixed", source], check=True)
            copies = 1
        document = os.path.join(work, "document.pdf")
        if copies == 1:
            shutil.copy(source, document)
        else:
            subprocess.run(["qpdf", "--empty", "--pages"] + [source] * copies + ["--", document],
                           check=True)
        pages = subprocess.run(["qpdf", "--show-npages", document], check=True,
                               capture_output=True, text=True).stdout.strip()
        linearized = "Optimized:       yes" in subprocess.run(
            ["pdfinfo", document], check=True, capture_output=True, text=True).stdout
        picture = os.path.join(work, "picture.png")
        png(picture, 300, 150)

        # The same picture at the same place as a one-page PDF for qpdf:
        # stamped by stamp-run onto an empty page of the first page's size.
        overlay = os.path.join(work, "overlay.pdf")
        blank_page(overlay, media_box(document))
        shutil.copy(document, os.path.join(work, "stamped.pdf"))
        options = ["--picture", picture, "--width", "150", "--height", "75", "--position", "8"]
        subprocess.run([stamp_run] + options + [overlay], check=True, stdout=subprocess.DEVNULL)

        qpdf_out = os.path.join(work, "qpdf.pdf")
        qpdf = ["qpdf", document, "--overlay", overlay, "--repeat=1", "--"]
        if linearized:
            qpdf.append("--linearize")
        qpdf_time, qpdf_memory = measure(qpdf + [qpdf_out])
        ours_time, ours_memory = measure(
            [stamp_run] + options + [os.path.join(work, "stamped.pdf")])

        print(f"document: {pages} pages from {source}, linearized: {linearized}")
        print(f"qpdf --overlay  {qpdf_time:8.3f} s  {qpdf_memory:8d} KiB")
        print(f"stamp-run       {ours_time:8.3f} s  {ours_memory:8d} KiB")
        print(f"time ratio {ours_time / qpdf_time:.2f} (goal at most 0.15), "
              f"memory ratio {ours_memory / qpdf_memory:.2f} (goal at most 0.5)")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
