#!/usr/bin/python3
"""fontTools as the oracle of the font tests.

facts FONT FACE                 glyph count, unitsPerEm, loca format, long metrics,
                                and the width of each WinAnsi code 1-255 in 1/1000 em
                                (glyph 0's for a character the font lacks)
codes SOURCE FACE SUBSET C...   each code's outline and advance equal in both
                                (the subset through its Windows Unicode cmap),
                                then the subset's directory as "tables" prints it
gids SOURCE FACE SUBSET G...    each glyph's outline and advance equal, and
                                every other glyph of the subset empty
Prints "ok" or what differs. Fonts are read with their checksums checked.
"""
import sys

from fontTools.ttLib import TTFont


def load(path, face=0, checksums=2):
    return TTFont(path, fontNumber=int(face), checkChecksums=checksums)


def shape(font, name):
    glyf = font["glyf"]
    coordinates, ends, flags = glyf[name].getCoordinates(glyf)
    return (list(coordinates), list(ends), [f & 1 for f in flags], font["hmtx"][name][0])


def facts(path, face):
    font = load(path, face)
    print("glyphs", font["maxp"].numGlyphs)
    print("upem", font["head"].unitsPerEm)
    print("loca", font["head"].indexToLocFormat)
    print("hmetrics", font["hhea"].numberOfHMetrics)
    cmap = font["cmap"].getcmap(3, 1).cmap
    per_em = font["head"].unitsPerEm
    out = []
    for code in range(1, 256):
        try:
            unicode = ord(bytes([code]).decode("cp1252"))
        except UnicodeDecodeError:
            unicode = code
        # A character the font lacks is drawn as glyph 0.
        name = cmap.get(unicode, font.getGlyphOrder()[0])
        out.append(str(int(font["hmtx"][name][0] / (per_em * 0.001))))
    print(" ".join(out))


def codes(source_path, face, subset_path, values):
    source = load(source_path, face, checksums=0)
    subset = load(subset_path)
    source_map = source["cmap"].getcmap(3, 1).cmap
    subset_map = subset["cmap"].getcmap(3, 1).cmap
    bad = 0
    for code in values:
        if code not in subset_map:
            print("missing", code)
            bad += 1
        elif shape(source, source_map.get(code, ".notdef")) != shape(subset, subset_map[code]):
            print("differs", code)
            bad += 1
    if not bad:
        print("ok")
    tables(subset_path)


def gids(source_path, face, subset_path, values):
    source = load(source_path, face, checksums=0)
    subset = load(subset_path)
    source_order = source.getGlyphOrder()
    subset_order = subset.getGlyphOrder()
    bad = 0
    if len(source_order) != len(subset_order):
        print("count", len(source_order), len(subset_order))
        bad += 1
    for gid in values:
        if shape(source, source_order[gid]) != shape(subset, subset_order[gid]):
            print("differs", gid)
            bad += 1
    kept = set(values)
    glyf = subset["glyf"]
    for gid, name in enumerate(subset_order):
        glyph = glyf[name]
        if gid not in kept and glyph.numberOfContours != 0:
            if not any(gid in [subset.getGlyphID(c.glyphName) for c in glyf[subset_order[k]].components]
                       for k in kept if glyf[subset_order[k]].isComposite()):
                print("kept", gid)
                bad += 1
    if not bad:
        print("ok")


def tables(path):
    font = TTFont(path, checkChecksums=2)
    for tag, entry in font.reader.tables.items():
        print(tag.strip() if tag != "cvt " else "cvt", entry.offset, entry.length)


def main(argv):
    command = argv[1]
    if command == "facts":
        facts(argv[2], argv[3])
    elif command == "codes":
        codes(argv[2], argv[3], argv[4], [int(v) for v in argv[5:]])
    elif command == "gids":
        gids(argv[2], argv[3], argv[4], [int(v) for v in argv[5:]])


if __name__ == "__main__":
    main(sys.argv)
