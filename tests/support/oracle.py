#!/usr/bin/env python3
"""Compares the engine's dump of a PDF's objects with what qpdf reads.

usage: oracle.py FILE ENGINE_DUMP.json [--password P]

Objects the engine drops on loading (cross-reference streams, object
streams, the linearization dictionary, the Encrypt dictionary) are skipped.
Stream Length entries are not compared (the engine sets them to the size of
the decrypted data); the stream data themselves are.
"""
import base64
import json
import subprocess
import sys

# PDFDocEncoding for the bytes that differ from Latin-1.
PDFDOC = {0x18: 0x02D8, 0x19: 0x02C7, 0x1A: 0x02C6, 0x1B: 0x02D9, 0x1C: 0x02DD,
          0x1D: 0x02DB, 0x1E: 0x02DA, 0x1F: 0x02DC, 0x80: 0x2022, 0x81: 0x2020,
          0x82: 0x2021, 0x83: 0x2026, 0x84: 0x2014, 0x85: 0x2013, 0x86: 0x0192,
          0x87: 0x2044, 0x88: 0x2039, 0x89: 0x203A, 0x8A: 0x2212, 0x8B: 0x2030,
          0x8C: 0x201E, 0x8D: 0x201C, 0x8E: 0x201D, 0x8F: 0x2018, 0x90: 0x2019,
          0x91: 0x201A, 0x92: 0x2122, 0x93: 0xFB01, 0x94: 0xFB02, 0x95: 0x0141,
          0x96: 0x0152, 0x97: 0x0160, 0x98: 0x0178, 0x99: 0x017D, 0x9A: 0x0131,
          0x9B: 0x0142, 0x9C: 0x0153, 0x9D: 0x0161, 0x9E: 0x017E, 0xA0: 0x20AC}


def string_texts(raw):
    """The texts qpdf may show for these bytes."""
    texts = set()
    if raw[:2] == b"\xfe\xff":
        try:
            texts.add(raw[2:].decode("utf-16-be"))
        except UnicodeDecodeError:
            pass
    if raw[:3] == b"\xef\xbb\xbf":
        try:
            texts.add(raw[3:].decode("utf-8"))
        except UnicodeDecodeError:
            pass
    texts.add("".join(chr(PDFDOC.get(b, b)) for b in raw))
    return texts


# The engine points a reference to an object the file does not hold at
# number 0; qpdf keeps the number, which names no object or a null one.
VOID_REFERENCE = "0 0 R"
NOTHING = set()


def names_nothing(objects, value):
    if not (isinstance(value, str) and value.endswith(" R")):
        return False
    wrapper = objects.get("obj:" + value)
    return wrapper is None or ("value" in wrapper and wrapper["value"] is None)


def collect_references(value, out):
    if isinstance(value, dict):
        for item in value.values():
            collect_references(item, out)
    elif isinstance(value, list):
        for item in value:
            collect_references(item, out)
    elif isinstance(value, str) and value.endswith(" R"):
        out.add(value)


def same(engine, qpdf, path, problems):
    if isinstance(engine, dict) and "s" in engine and len(engine) == 1:
        raw = bytes.fromhex(engine["s"])
        if isinstance(qpdf, str) and qpdf.startswith("b:"):
            ok = raw.hex() == qpdf[2:].lower()
        elif isinstance(qpdf, str) and qpdf.startswith("u:"):
            ok = qpdf[2:] in string_texts(raw)
        else:
            ok = False
        if not ok:
            problems.append(f"{path}: string {raw!r} vs {qpdf!r}")
        return
    if isinstance(engine, dict) and "dict" in engine and "data" in engine:
        if not isinstance(qpdf, dict) or "stream" not in qpdf:
            problems.append(f"{path}: stream vs {str(qpdf)[:80]}")
            return
        edict = {k: v for k, v in engine["dict"].items() if k != "/Length"}
        qdict = {k: v for k, v in qpdf["stream"]["dict"].items() if k != "/Length"}
        same(edict, qdict, path + ".dict", problems)
        qdata = base64.b64decode(qpdf["stream"].get("data", ""))
        edata = bytes.fromhex(engine["data"])
        if qdata != edata:
            problems.append(f"{path}: stream data differ ({len(edata)} vs {len(qdata)} bytes)")
        return
    if isinstance(engine, dict):
        if not isinstance(qpdf, dict) or set(engine) != set(qpdf):
            problems.append(f"{path}: keys {sorted(engine) if isinstance(engine, dict) else engine}"
                            f" vs {sorted(qpdf) if isinstance(qpdf, dict) else qpdf}")
            return
        for key in engine:
            same(engine[key], qpdf[key], f"{path}{key}", problems)
        return
    if isinstance(engine, list):
        if not isinstance(qpdf, list) or len(engine) != len(qpdf):
            problems.append(f"{path}: array {engine} vs {qpdf}")
            return
        for i, (e, q) in enumerate(zip(engine, qpdf)):
            same(e, q, f"{path}[{i}]", problems)
        return
    if isinstance(engine, bool) or isinstance(qpdf, bool) or engine is None or qpdf is None:
        if engine != qpdf:
            problems.append(f"{path}: {engine!r} vs {qpdf!r}")
        return
    if isinstance(engine, (int, float)) and isinstance(qpdf, (int, float)):
        if abs(engine - qpdf) > 1e-6 * max(1.0, abs(qpdf)):
            problems.append(f"{path}: {engine} vs {qpdf}")
        return
    if isinstance(engine, str) and isinstance(qpdf, str) and engine.startswith("/"):
        # Names: qpdf writes #xx escapes for some bytes; compare the bytes.
        if decode_name(engine) != decode_name(qpdf):
            problems.append(f"{path}: name {engine} vs {qpdf}")
        return
    if engine == VOID_REFERENCE and isinstance(qpdf, str) and qpdf in NOTHING:
        return
    if engine != qpdf:
        problems.append(f"{path}: {engine!r} vs {qpdf!r}")


def decode_name(name):
    out, i = [], 0
    while i < len(name):
        if name[i] == "#" and i + 2 < len(name) + 0 and all(
                c in "0123456789abcdefABCDEF" for c in name[i + 1:i + 3]) and len(name[i + 1:i + 3]) == 2:
            out.append(chr(int(name[i + 1:i + 3], 16)))
            i += 3
        else:
            out.append(name[i])
            i += 1
    return "".join(out)


def main():
    args = sys.argv[1:]
    password = None
    if "--password" in args:
        at = args.index("--password")
        password = args[at + 1]
        del args[at:at + 2]
    path, dump = args
    command = ["qpdf", "--json=2", "--json-stream-data=inline", "--decode-level=none", path]
    if password is not None:
        command.insert(1, "--password=" + password)
    result = subprocess.run(command, capture_output=True)
    if result.returncode not in (0, 3):
        print("qpdf failed:", result.stderr.decode(errors="replace"))
        return 2
    data = json.loads(result.stdout)
    objects = data["qpdf"][1]
    trailer = objects.get("trailer", {}).get("value", {})
    encrypt = trailer.get("/Encrypt")
    engine = json.load(open(dump))
    references = set()
    collect_references(objects, references)
    NOTHING.update(ref for ref in references if names_nothing(objects, ref))

    problems = []
    for key, wrapper in objects.items():
        if not key.startswith("obj:"):
            continue
        number, generation = key[4:].split()[:2]
        ref = f"{number} {generation} R"
        value = wrapper.get("value", wrapper.get("stream"))
        if "stream" in wrapper:
            value = {"stream": wrapper["stream"]}
        dictionary = value["stream"]["dict"] if isinstance(value, dict) and "stream" in value else value
        if isinstance(dictionary, dict) and (dictionary.get("/Type") in ("/XRef", "/ObjStm")
                                             or "/Linearized" in dictionary):
            continue
        if ref == encrypt:
            continue
        if value is None:
            continue
        name = f"{number} {generation}"
        if name not in engine:
            # The engine loads objects by number whatever the generation.
            matches = [k for k in engine if k.split()[0] == number]
            if not matches:
                problems.append(f"object {name} missing in the engine")
                continue
            name = matches[0]
        same(engine.pop(name), value, f"obj {number}", problems)
    for name in engine:
        problems.append(f"object {name} only in the engine")
    for line in problems[:40]:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
