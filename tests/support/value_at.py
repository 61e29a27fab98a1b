#!/usr/bin/python3
"""Prints what qpdf reads at places of a PDF file, one line each.

usage: value_at.py FILE PLACE...

A place is a path from the trailer: dictionary keys and array indices
separated by blanks, for instance "/Root /Pages /Kids 0". References are
followed. A line is "null" when the place holds nothing (a reference to no
object included), else the kind of the value: dict, stream, array, name,
string, number or bool.
"""
import json
import subprocess
import sys


def resolve(objects, value):
    if isinstance(value, str) and value.endswith(" R"):
        wrapper = objects.get("obj:" + value, {})
        return wrapper["stream"] if "stream" in wrapper else wrapper.get("value")
    return value


def kind(value):
    if value is None:
        return "null"
    if isinstance(value, dict):
        # qpdf keys a dictionary's entries by names, a stream by "dict".
        return "stream" if "dict" in value else "dict"
    if isinstance(value, list):
        return "array"
    if isinstance(value, bool):
        return "bool"
    if isinstance(value, (int, float)):
        return "number"
    return "name" if value.startswith("/") else "string"


def value_at(objects, place):
    value = objects["trailer"]["value"]
    for step in place.split():
        value = resolve(objects, value)
        if isinstance(value, dict) and "dict" in value and step.startswith("/"):
            value = value["dict"]
        if isinstance(value, list) and step.isdigit() and int(step) < len(value):
            value = value[int(step)]
        elif isinstance(value, dict) and not step.isdigit():
            value = value.get(step)
        else:
            return None
    return resolve(objects, value)


def main():
    command = ["qpdf", "--json=2", "--json-key=qpdf", sys.argv[1]]
    data = json.loads(subprocess.run(command, capture_output=True, text=True).stdout)
    objects = data["qpdf"][1]
    for place in sys.argv[2:]:
        print(kind(value_at(objects, place)))


if __name__ == "__main__":
    main()
