#!/usr/bin/python3
"""Prints what readers show of each file's newest revision.

usage: revision_probe.py FILE...

Per file a line "file:", then one line each: the Info title, every form
field with its value (pypdf), the subtypes of page 1's annotations (pypdf)
and page 1's text (pdftotext).
"""
import subprocess
import sys

from pypdf import PdfReader


def probe(path):
    reader = PdfReader(path)
    info = reader.metadata
    print("title:", info.title if info else None)
    fields = reader.get_fields() or {}
    for name in sorted(fields):
        print("field:", name, "=", fields[name].get("/V") or "")
    page = reader.pages[0]
    subtypes = [str(annot.get_object().get("/Subtype")) for annot in page.get("/Annots", [])]
    print("annotations:", " ".join(sorted(subtypes)))
    text = subprocess.run(["pdftotext", "-f", "1", "-l", "1", path, "-"],
                          capture_output=True, text=True).stdout
    print("text:", " ".join(text.split()))


def main():
    for path in sys.argv[1:]:
        print("file:", flush=True)
        try:
            probe(path)
        except Exception as error:  # one broken file must not hide the others
            print("error:", repr(error))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
