#!/usr/bin/env python3
"""Reads the attachments of an encrypted PDF from its bytes with the file key.

usage: attachment_bytes.py FILE PASSWORD KEYHEX

qpdf gives the object graph and where each object starts. Every stream that
an EF dictionary names is read from the file as it stands and decrypted by
the method of the crypt filter that the Encrypt dictionary's EFF names
(StmF's when there is none), with the per-object key that the PDF standard
makes from the file key; FlateDecode is then undone. Prints one line per
attachment, the plain bytes in hexadecimal, sorted; then one line with EFF
and the crypt filter dictionary it names.
"""
import hashlib
import json
import re
import subprocess
import sys
import zlib


def qpdf(*arguments):
    # Status 3 is qpdf's "warnings": the EFF that it does not go by may make
    # it warn about streams it takes for encrypted or plain.
    result = subprocess.run(["qpdf", *arguments], capture_output=True)
    if result.returncode not in (0, 3):
        sys.exit(result.stderr.decode())
    return result.stdout


def rc4(key, data):
    state = list(range(256))
    j = 0
    for i in range(256):
        j = (j + state[i] + key[i % len(key)]) & 255
        state[i], state[j] = state[j], state[i]
    out = bytearray()
    i = j = 0
    for byte in data:
        i = (i + 1) & 255
        j = (j + state[i]) & 255
        state[i], state[j] = state[j], state[i]
        out.append(byte ^ state[(state[i] + state[j]) & 255])
    return bytes(out)


def aes_decrypt(key, data):
    result = subprocess.run(
        ["openssl", "enc", "-d", "-aes-128-cbc", "-K", key.hex(), "-iv", data[:16].hex()],
        input=data[16:], check=True, capture_output=True)
    return result.stdout


def object_key(file_key, number, generation, aes):
    digest = hashlib.md5(file_key + number.to_bytes(4, "little")[:3] +
                         generation.to_bytes(2, "little") + (b"sAlT" if aes else b"")).digest()
    return digest if aes else digest[:min(len(file_key) + 5, 16)]


def main():
    path, password, key_hex = sys.argv[1:4]
    file_key = bytes.fromhex(key_hex)
    graph = json.loads(qpdf("--json", "--json-key=qpdf", "--password=" + password, path))
    objects = graph["qpdf"][1]

    def resolve(value):
        if isinstance(value, str) and value.endswith(" R"):
            wrapper = objects.get("obj:" + value, {})
            if "stream" in wrapper:
                return wrapper["stream"]["dict"]
            return wrapper.get("value")
        return value

    def walk(value, out):
        if isinstance(value, dict):
            if "/EF" in value:
                files = resolve(value["/EF"])
                if isinstance(files, dict):
                    out.update(v for v in files.values() if isinstance(v, str))
            for item in value.values():
                walk(item, out)
        elif isinstance(value, list):
            for item in value:
                walk(item, out)

    files = set()
    for wrapper in objects.values():
        walk(wrapper.get("value", wrapper.get("stream", {}).get("dict")), files)

    encrypt = resolve(objects["trailer"]["value"]["/Encrypt"])
    name = encrypt.get("/EFF", encrypt.get("/StmF", "/Identity"))
    crypt_filter = resolve(resolve(encrypt.get("/CF", {})).get(name, {})) or {}
    method = crypt_filter.get("/CFM", "/None")

    offsets = {}
    for line in qpdf("--show-xref", "--password=" + password, path).decode().splitlines():
        match = re.match(r"(\d+)/(\d+): uncompressed; offset = (\d+)", line)
        if match:
            offsets[int(match.group(1))] = (int(match.group(2)), int(match.group(3)))

    data = open(path, "rb").read()
    lines = []
    for reference in files:
        number = int(reference.split()[0])
        generation, offset = offsets[number]
        stream = objects["obj:" + reference]["stream"]["dict"]
        start = re.compile(rb">>\s*stream(\r\n|\n)").search(data, offset).end()
        raw = data[start:start + resolve(stream["/Length"])]
        if method == "/AESV2":
            raw = aes_decrypt(object_key(file_key, number, generation, True), raw)
        elif method == "/V2":
            raw = rc4(object_key(file_key, number, generation, False), raw)
        if stream.get("/Filter") == "/FlateDecode":
            raw = zlib.decompress(raw)
        lines.append(raw.hex())
    print("\n".join(sorted(lines)))
    print("EFF=%s %s" % (encrypt.get("/EFF"), json.dumps(crypt_filter, sort_keys=True)))


main()
