#!/usr/bin/env python3
"""Writes the metafile fixtures of the player's picture and text tests.

    emf_fixtures.py OUTDIR    writes every fixture as OUTDIR/NAME.emf

Records are laid out as the published EMF format describes them; pictures
are device-independent bitmaps at 1, 4, 8, 24 and 32 bits, bottom-up and
top-down.
"""
import os
import struct
import sys

SRCCOPY = 0x00CC0020
PATCOPY = 0x00F00021
DSTCOPY = 0x00AA0029  # leaves the destination as it is
NOTSRCCOPY = 0x00330008
ETO_OPAQUE, ETO_CLIPPED, ETO_GLYPH_INDEX = 0x2, 0x4, 0x10
ETO_NO_RECT, ETO_SMALL_CHARS, ETO_PDY = 0x100, 0x200, 0x2000
STOCK = 0x80000000

RED, GREEN, BLUE, WHITE, BLACK = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (0, 0, 0)


def u32(*values):
    return struct.pack('<%dI' % len(values), *[v & 0xFFFFFFFF for v in values])


def f32(*values):
    return struct.pack('<%df' % len(values), *values)


def pad4(data):
    return data + b'\0' * (-len(data) % 4)


def record(kind, body):
    body = pad4(body)
    return u32(kind, 8 + len(body)) + body


def metafile(records, handles=4):
    body = b''.join(records) + record(14, u32(0, 16, 20))
    header_fields = (u32(0, 0, 99, 99) + u32(0, 0, 2646, 2646) + u32(0x464D4520, 0x10000) +
                     u32(0, 0) + struct.pack('<HH', handles, 0) + u32(0, 0, 0) +
                     u32(1920, 1080, 508, 285) + u32(0, 0, 0) + u32(508000, 285000))
    header = record(1, header_fields)
    total = len(header) + len(body)
    count = len(records) + 2
    header = header[:48] + u32(total, count) + header[56:]
    return header + body


def dib(rows, bits, palette=None, top_down=False):
    """A BITMAPINFO and its bits; rows from the top, each a list of palette
    indices (bits <= 8) or (r, g, b) tuples."""
    width, height = len(rows[0]), len(rows)
    stride = (width * bits + 31) // 32 * 4
    stored = rows if top_down else list(reversed(rows))
    data = b''
    for row in stored:
        line = bytearray()
        if bits <= 8:
            accumulator, filled = 0, 0
            for index in row:
                accumulator = (accumulator << bits) | index
                filled += bits
                if filled == 8:
                    line.append(accumulator)
                    accumulator, filled = 0, 0
            if filled:
                line.append(accumulator << (8 - filled))
        else:
            for r, g, b in row:
                line += bytes((b, g, r)) + (b'\xff' if bits == 32 else b'')
        data += bytes(line) + b'\0' * (stride - len(line))
    colors = palette or []
    header = u32(40, width, -height if top_down else height) + struct.pack('<HH', 1, bits) + \
        u32(0, len(data), 0, 0, len(colors), 0)
    info = header + b''.join(bytes((b, g, r, 0)) for r, g, b in colors)
    return info, data


def stretch_dibits(dest, src, dest_size, info, data, rop=SRCCOPY, bounds=(0, 0, 0, 0)):
    off_bmi = 80
    off_bits = off_bmi + len(info)
    body = (u32(*bounds) + u32(dest[0], dest[1], src[0], src[1], src[2], src[3]) +
            u32(off_bmi, len(info), off_bits, len(data), 0, rop, dest_size[0], dest_size[1]))
    return record(81, body + info + data)


def set_dibits(dest, src, info, data, start_scan=0, scans=None):
    off_bmi = 76
    off_bits = off_bmi + len(info)
    body = (u32(0, 0, 0, 0) + u32(dest[0], dest[1], src[0], src[1], src[2], src[3]) +
            u32(off_bmi, len(info), off_bits, len(data), 0, start_scan,
                src[3] if scans is None else scans))
    return record(80, body + info + data)


def blt(kind, dest, rop_or_blend, src, info=b'', data=b'', src_size=None):
    """BITBLT (76), STRETCHBLT (77) or ALPHABLEND (114)."""
    fixed = 100 if kind == 76 else 108
    off_bmi = fixed if info else 0
    off_bits = fixed + len(info) if info else 0
    body = (u32(0, 0, 0, 0) + u32(*dest) + u32(rop_or_blend) + u32(src[0], src[1]) +
            f32(1, 0, 0, 1, 0, 0) + u32(0xFFFFFF, 0) + u32(off_bmi, len(info), off_bits, len(data)))
    if kind != 76:
        body += u32(*src_size)
    return record(kind, body + info + data)


def font(slot, height, face='Liberation Sans', width=0, escapement=0, weight=400, italic=0,
         underline=0):
    name = face.encode('utf-16-le')[:62]
    logfont = (struct.pack('<5i', height, width, escapement, escapement, weight) +
               bytes((italic, underline, 0, 0, 0, 0, 0, 0)) + name + b'\0' * (64 - len(name)))
    return record(82, u32(slot) + logfont)


def ext_text_out(x, y, text, options=0, rect=(0, 0, 0, 0), dx=None, wide=True, glyphs=None):
    if glyphs is not None:
        string, count = struct.pack('<%dH' % len(glyphs), *glyphs), len(glyphs)
    elif wide:
        string, count = text.encode('utf-16-le'), len(text)
    else:
        string, count = text.encode('latin-1'), len(text)
    off_string = 76
    off_dx = off_string + len(pad4(string)) if dx is not None else 0
    body = (u32(0, 0, 0, 0) + u32(1) + f32(1, 1) + u32(x, y, count, off_string, options) +
            u32(*rect) + u32(off_dx))
    body += pad4(string)
    if dx is not None:
        body += u32(*dx)
    return record(84 if wide or glyphs is not None else 83, body)


def small_text_out(x, y, text, options=0, rect=None):
    small = options & ETO_SMALL_CHARS
    string = text.encode('latin-1' if small else 'utf-16-le')
    body = u32(x, y, len(text), options | (0 if rect else ETO_NO_RECT), 1) + f32(1, 1)
    if rect:
        body += u32(*rect)
    return record(108, body + string)


def patched(data, offset, value):
    """The record with the 32-bit field at offset (from its start) replaced."""
    return data[:offset] + u32(value) + data[offset + 4:]


def rle8_dib(palette):
    """A 2 x 2 RLE8 picture: the top row index 1, the bottom row index 3."""
    data = bytes((2, 3, 0, 0, 2, 1, 0, 1))
    header = u32(40, 2, 2) + struct.pack('<HH', 1, 8) + u32(1, len(data), 0, 0, len(palette), 0)
    return header + b''.join(bytes((b, g, r, 0)) for r, g, b in palette), data


def hostile():
    """Records whose offsets, counts and sizes do not fit: each is skipped."""
    quad = dib([[RED, GREEN], [BLUE, WHITE]], 24)
    good = stretch_dibits((0, 0), (0, 0, 2, 2), (20, 20), *quad)
    info_at = 80
    text = ext_text_out(10, 10, 'AB', dx=[5, 5])
    scans = set_dibits((0, 0), (0, 0, 2, 2), *quad)
    return [
        patched(good, 48, 0xFFFFFFF0),            # BITMAPINFO offset beyond the record
        patched(good, 60, 3),                     # bits shorter than width x height
        patched(good, info_at + 4, 0x7FFFFFFF),   # a huge width over 16 bytes of bits
        patched(good, info_at + 8, 0x80000000),   # height INT_MIN
        patched(good, info_at + 12, 7 << 16 | 1),  # 7 bits per pixel
        patched(good, info_at, 0x7FFFFFFF),       # header size beyond the BITMAPINFO
        patched(good, info_at + 16, 2),           # RLE4: not read
        patched(scans, 68, 5),                    # first scan line beyond the picture
        patched(text, 44, 0x7FFFFFFF),            # character count beyond the record
        patched(text, 72, 0xFFFFFFFC),            # advances beyond the record
        patched(small_text_out(0, 0, 'Hey', ETO_SMALL_CHARS), 16, 1000),
        record(114, u32(0, 0, 0, 0, 0, 0, 10, 10)),  # ALPHABLEND cut short
        record(81, u32(0, 0, 0, 0)),                 # STRETCHDIBITS cut short
    ]


def transparent():
    return record(18, u32(1))


def text_align(align):
    return record(22, u32(align))


def select(slot):
    return record(37, u32(slot))


def text_color(color):
    return record(24, u32(color))


def fixtures():
    quad = [[RED, GREEN], [BLUE, WHITE]]
    palette4 = [BLACK, RED, GREEN, BLUE, WHITE]
    yield 'dib24_bottom_up', [stretch_dibits((10, 20), (0, 0, 2, 2), (40, 40), *dib(quad, 24))]
    yield 'dib32_top_down', [stretch_dibits((10, 20), (0, 0, 2, 2), (40, 40),
                                            *dib(quad, 32, top_down=True))]
    yield 'dib8_set_dibits', [set_dibits((5, 6), (0, 0, 2, 2),
                                         *dib([[1, 2], [3, 4]], 8, palette4))]
    yield 'dib4_bitblt', [blt(76, (30, 40, 2, 2), SRCCOPY, (0, 0),
                              *dib([[1, 2], [3, 4]], 4, palette4))]
    yield 'dib1_set_dibits', [set_dibits((0, 0), (0, 0, 16, 2),
                                         *dib([[0, 1] * 8, [1, 0] * 8], 1, [BLACK, WHITE]))]
    # Two colours, the lighter first: the darker one is black.
    yield 'dib1_navy_yellow', [set_dibits((0, 0), (0, 0, 16, 2),
                                          *dib([[0, 1] * 8, [1, 0] * 8], 1,
                                               [(255, 255, 0), (0, 0, 128)]))]
    yield 'stretch_empty_bounds', [stretch_dibits((0, 0), (0, 0, 2, 2), (20, 10),
                                                  *dib(quad, 24), bounds=(0, 0, -1, -1))]
    yield 'stretch_window_cut', [stretch_dibits((0, 0), (1, 0, 4, 2), (40, 20), *dib(quad, 24))]
    yield 'stretch_not_source', [stretch_dibits((0, 0), (0, 0, 2, 2), (20, 20), *dib(quad, 24),
                                                rop=NOTSRCCOPY)]
    yield 'stretchblt', [blt(77, (0, 0, 30, 30), SRCCOPY, (0, 0), *dib(quad, 24), src_size=(2, 2))]
    yield 'alphablend_half', [blt(114, (0, 0, 20, 20), 0x00800000, (0, 0),
                                  *dib([[BLACK, BLACK], [BLACK, BLACK]], 24), src_size=(2, 2))]
    yield 'bitblt_patcopy_fill', [record(39, u32(1, 0, 0x0000FF, 0)), select(1),
                                  blt(76, (10, 10, 20, 5), PATCOPY, (0, 0))]
    yield 'bitblt_unplayed', [blt(76, (10, 10, 2, 2), DSTCOPY, (0, 0), *dib(quad, 24))]
    yield 'text_dx', [font(1, -20), select(1), transparent(), text_align(24),
                      ext_text_out(100, 200, 'AVA', dx=[10, 30, 10])]
    yield 'text_pdy', [font(1, -20), select(1), transparent(), text_align(24),
                       ext_text_out(100, 200, 'AB', options=ETO_PDY, dx=[15, 99, 15, 99])]
    yield 'text_opaque', [font(1, -20), select(1), record(25, u32(0x00FFFF)),
                          text_align(24), ext_text_out(100, 200, 'Hi', options=ETO_OPAQUE,
                                                       rect=(90, 180, 150, 210))]
    yield 'text_clipped', [font(1, -20), select(1), transparent(), text_align(24),
                           ext_text_out(100, 200, 'Hi', options=ETO_CLIPPED,
                                        rect=(90, 180, 110, 210))]
    yield 'text_ansi_top', [font(1, 15), select(1), transparent(), text_color(0x0000FF),
                            ext_text_out(100, 200, 'Ab', wide=False)]
    yield 'text_centre_bottom', [font(1, -20), select(1), transparent(), text_align(6 | 8),
                                 ext_text_out(100, 200, 'AB', dx=[20, 20])]
    yield 'text_wide_font', [font(1, -20, width=20), select(1), transparent(), text_align(24),
                             ext_text_out(0, 100, 'A')]
    # Text inside a clip, a new clip, text again: the second text sets its
    # scaling again, which the first clip's "Q" took away.
    yield 'text_wide_between_clips', [record(30, u32(0, 0, 500, 500)),
                                      font(1, -20, width=20), select(1), transparent(),
                                      ext_text_out(0, 100, 'A'),
                                      record(30, u32(0, 0, 400, 400)),
                                      ext_text_out(0, 100, 'A')]
    yield 'text_update_cp', [font(1, -20), select(1), transparent(), text_align(24 | 1),
                             record(27, u32(10, 100)), ext_text_out(0, 0, 'A', dx=[25]),
                             ext_text_out(0, 0, 'A', dx=[25])]
    yield 'text_glyphs', [font(1, -20), select(1), transparent(), text_align(24),
                          ext_text_out(10, 50, '', options=ETO_GLYPH_INDEX, glyphs=[36, 37],
                                       dx=[12, 12])]
    yield 'small_text_chars', [font(1, -20), select(1), transparent(), text_align(24),
                               small_text_out(50, 60, 'Hey', ETO_SMALL_CHARS)]
    yield 'small_text_wide_clip', [font(1, -20), select(1), transparent(), text_align(24),
                                   small_text_out(50, 60, 'Ho', rect=(40, 40, 80, 70))]
    # A 1 x 4 picture whose bits hold only scan lines 1 and 2 (from the
    # bottom): green over blue, the rows above and below left black.
    scans_info, scans_bits = dib([[GREEN], [BLUE]], 24)
    scans_info = scans_info[:8] + u32(4) + scans_info[12:]
    yield 'set_dibits_scans', [set_dibits((0, 0), (0, 0, 1, 4), scans_info, scans_bits,
                                          start_scan=1, scans=2)]
    yield 'dib8_rle', [stretch_dibits((0, 0), (0, 0, 2, 2), (20, 20), *rle8_dib(palette4))]
    yield 'huge_destination', [stretch_dibits((0, 0), (0, 0, 2, 2), (2000000000, 2000000000),
                                              *dib(quad, 24))]
    yield 'hostile', hostile()
    yield 'sample', [
        record(17, u32(1)),
        stretch_dibits((8, 8), (0, 0, 4, 4), (40, 40),
                       *dib([[RED, RED, GREEN, GREEN], [RED, RED, GREEN, GREEN],
                             [BLUE, BLUE, WHITE, WHITE], [BLUE, BLUE, WHITE, WHITE]], 24)),
        font(1, -12), select(1), transparent(), text_align(24), text_color(0x800000),
        ext_text_out(54, 30, 'Metafile text'),
        font(2, -8, face='Liberation Serif', italic=1), select(2), text_color(0x008000),
        ext_text_out(54, 44, 'spaced', dx=[8, 8, 8, 8, 8, 8]),
    ]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, records in fixtures():
        with open(os.path.join(out, name + '.emf'), 'wb') as handle:
            handle.write(metafile(records))


if __name__ == '__main__':
    main()
