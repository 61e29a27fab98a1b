#!/usr/bin/python3
"""Prints the annotations of each page of a PDF as pypdf reads them, then the
widgets of each field of the AcroForm.

usage: page_annots.py FILE [PASSWORD]

One line per page: its number (from 1), followed by "*" when its Annots is
an indirect array, then a label for each annotation: its NM when it has one,
"link:URI" for a link with a URI action, "widget:T" for a widget with a
name, else its subtype. Then one line per field of the AcroForm's Fields
that has Kids: "field T:" and the labels of its kids.
"""
import sys

import pypdf
from pypdf.generic import IndirectObject


def label(annotation):
    annotation = annotation.get_object()
    if "/NM" in annotation:
        return str(annotation["/NM"])
    subtype = annotation.get("/Subtype")
    if subtype == "/Link" and "/A" in annotation:
        return "link:" + str(annotation["/A"].get_object().get("/URI"))
    if subtype == "/Widget" and "/T" in annotation:
        return "widget:" + str(annotation["/T"])
    return str(subtype)


def labels(array):
    return [label(item) for item in (array.get_object() if array is not None else [])]


def main():
    reader = pypdf.PdfReader(sys.argv[1])
    if reader.is_encrypted:
        reader.decrypt(sys.argv[2] if len(sys.argv) > 2 else "")
    for number, page in enumerate(reader.pages, 1):
        raw = page.raw_get("/Annots") if "/Annots" in page else None
        mark = "*" if isinstance(raw, IndirectObject) else ""
        print(" ".join([str(number) + mark] + labels(raw)))
    form = reader.trailer["/Root"].get("/AcroForm")
    for field in form.get_object().get("/Fields", []) if form else []:
        field = field.get_object()
        if "/Kids" in field:
            print(" ".join(["field " + str(field.get("/T")) + ":"] + labels(field["/Kids"])))


main()
