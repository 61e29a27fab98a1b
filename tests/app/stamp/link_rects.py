#!/usr/bin/env python3
"""Prints each link annotation of a PDF as qpdf reads it, one line each:
page (from 1), the four Rect numbers and the URI of its action."""
import json
import subprocess
import sys


def resolve(objects, value):
    if isinstance(value, str) and value.endswith(" R"):
        return objects.get("obj:" + value, {}).get("value")
    return value


def main():
    command = ["qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf", sys.argv[1]]
    if len(sys.argv) > 2:
        command.insert(1, "--password=" + sys.argv[2])
    data = json.loads(subprocess.run(command, check=True, capture_output=True).stdout)
    objects = data["qpdf"][1]
    for page in data["pages"]:
        dictionary = resolve(objects, page["object"])
        for annotation in resolve(objects, dictionary.get("/Annots", [])) or []:
            annotation = resolve(objects, annotation)
            # A reference to no object, which readers take for null.
            if annotation is None:
                continue
            if annotation.get("/Subtype") != "/Link":
                continue
            rect = [resolve(objects, n) for n in resolve(objects, annotation["/Rect"])]
            action = resolve(objects, annotation.get("/A", {}))
            uri = resolve(objects, action.get("/URI", "u:"))
            print(page["pageposfrom1"], " ".join("%g" % n for n in rect), uri[2:])


main()
