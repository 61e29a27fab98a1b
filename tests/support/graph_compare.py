#!/usr/bin/env python3
"""Compares the object graphs of two PDF files as qpdf reads them.

usage: graph_compare.py SOURCE OUTPUT [PASSWORD]

Walks from the trailer's Root and Info in both files at once: every
reference must lead to an equal object, whatever its number. Stream data are
compared decoded; Length and the filters are not compared (a writer may
compress). A reference to no object reads as null. An Info dictionary the
source lacks is not compared. Numbers compare by value.
Prints one line per difference; nothing when the graphs agree.
"""
import json
import re
import subprocess
import sys

# qpdf shows a number as the file writes it, and "+.5" or ".5" is no JSON.
NUMBER_LINE = re.compile(r'^(\s*(?:"[^"]*": )?)([+-]?[0-9]*\.?[0-9]+\.?)(,?)$', re.M)


def json_number(match):
    text = match.group(2)
    value = float(text) if "." in text else int(text)
    return match.group(1) + repr(value) + match.group(3)

IGNORED_KEYS = {"/Length", "/Filter", "/DecodeParms"}


def load(path, password):
    command = ["qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=inline",
               "--decode-level=generalized"]
    if password:
        command.append("--password=" + password)
    result = subprocess.run(command + [path], capture_output=True, text=True)
    objects = json.loads(NUMBER_LINE.sub(json_number, result.stdout))["qpdf"][1]
    return objects


def resolve(objects, value):
    if isinstance(value, str) and value.endswith(" R"):
        entry = objects.get("obj:" + value)
        if entry is None:
            return None, value
        if "stream" in entry:
            return entry["stream"], value
        return entry.get("value"), value
    return value, None


def compare(source, output, a, b, path, seen, problems):
    a, a_ref = resolve(source, a)
    b, b_ref = resolve(output, b)
    if a_ref is not None and b_ref is not None:
        if (a_ref, b_ref) in seen:
            return
        seen.add((a_ref, b_ref))
    if isinstance(a, dict) and "dict" in a:
        if not (isinstance(b, dict) and "dict" in b):
            problems.append(f"{path}: stream vs {str(b)[:60]}")
            return
        if a.get("data") != b.get("data"):
            problems.append(f"{path}: stream data differ")
        compare(source, output, a["dict"], b["dict"], path, seen, problems)
        return
    if isinstance(a, dict):
        if not isinstance(b, dict):
            problems.append(f"{path}: dictionary vs {str(b)[:60]}")
            return
        keys = (set(a) | set(b)) - IGNORED_KEYS
        for key in sorted(keys):
            compare(source, output, a.get(key), b.get(key), path + key, seen, problems)
        return
    if isinstance(a, list):
        if not isinstance(b, list) or len(a) != len(b):
            problems.append(f"{path}: array vs {str(b)[:60]}")
            return
        for i, (x, y) in enumerate(zip(a, b)):
            compare(source, output, x, y, f"{path}[{i}]", seen, problems)
        return
    if isinstance(a, (int, float)) and isinstance(b, (int, float)) and not isinstance(a, bool):
        if float(a) != float(b):
            problems.append(f"{path}: {a} vs {b}")
        return
    if a != b:
        problems.append(f"{path}: {str(a)[:60]} vs {str(b)[:60]}")


def main():
    password = sys.argv[3] if len(sys.argv) > 3 else ""
    source = load(sys.argv[1], password)
    output = load(sys.argv[2], password)
    problems = []
    seen = set()
    for key in ("/Root", "/Info"):
        # A writer gives a file without an Info dictionary one of its own.
        if key == "/Info" and resolve(source, source["trailer"]["value"].get(key))[0] is None:
            continue
        compare(source, output, source["trailer"]["value"].get(key),
                output["trailer"]["value"].get(key), "trailer" + key, seen, problems)
    if problems:
        print("\n".join(problems[:20]))


if __name__ == "__main__":
    main()
