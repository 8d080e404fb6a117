#!/usr/bin/env python3
"""Builds the SWF files the plug-in's tests read, with struct and zlib only.

    make-swf-fixtures.py OUTDIR            every hand-built file into OUTDIR
    make-swf-fixtures.py patch IN FWS CWS  IN with its frame count set to its
                                           ShowFrame tags (FWS), and the same
                                           compressed (CWS)
    make-swf-fixtures.py text-bench OUT    a text-heavy movie of 100 frames for the
                                           benchmark: wrapped device-font fields in
                                           Latin and Japanese, HTML fields and
                                           static text, changing every frame
    make-swf-fixtures.py filter-bench OUT PLAIN
                                           a movie of 100 frames for the benchmark:
                                           60 moving squares with filters and blend
                                           modes (OUT), and the same without them
                                           (PLAIN)
    make-swf-fixtures.py pictures JPEG PNG OUT
                                           OUT shows a 16 x 16 JPEG picture as
                                           DefineBits with JPEGTables, as
                                           DefineBitsJPEG2 and as DefineBitsJPEG3
                                           with an alpha plane, and a PNG picture
                                           as DefineBitsJPEG2, side by side

Stages are given in twips (20 to a pixel); colours as (r, g, b[, a]).
"""
import base64
import math
import os
import random
import struct
import sys
import zlib

# --- bit-packed records -------------------------------------------------------


class BitWriter:
    def __init__(self):
        self.bits = []

    def u(self, value, n):
        for i in range(n - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def s(self, value, n):
        self.u(value & ((1 << n) - 1), n)

    def bytes(self):
        bits = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))


def sbits(*values):
    """Bits a signed field needs to hold every value (at least 1)."""
    n = 1
    for v in values:
        while not (-(1 << (n - 1)) <= v < (1 << (n - 1))):
            n += 1
    return n


def rect(xmin, xmax, ymin, ymax, n=None):
    n = n or sbits(xmin, xmax, ymin, ymax)
    w = BitWriter()
    w.u(n, 5)
    for v in (xmin, xmax, ymin, ymax):
        w.s(v, n)
    return w.bytes()


def matrix(tx=0, ty=0, sx=1.0, sy=1.0, r0=0.0, r1=0.0):
    w = BitWriter()
    if (sx, sy) != (1.0, 1.0):
        a, d = round(sx * 65536), round(sy * 65536)
        n = sbits(a, d)
        w.u(1, 1); w.u(n, 5); w.s(a, n); w.s(d, n)
    else:
        w.u(0, 1)
    if (r0, r1) != (0.0, 0.0):
        b, c = round(r0 * 65536), round(r1 * 65536)
        n = sbits(b, c)
        w.u(1, 1); w.u(n, 5); w.s(b, n); w.s(c, n)
    else:
        w.u(0, 1)
    n = sbits(tx, ty) if (tx, ty) != (0, 0) else 0
    w.u(n, 5)
    if n:
        w.s(tx, n); w.s(ty, n)
    return w.bytes()


def cxform_alpha(mult=(256, 256, 256, 256), add=(0, 0, 0, 0)):
    w = BitWriter()
    n = sbits(*mult, *add)
    w.u(1, 1); w.u(1, 1); w.u(n, 4)
    for v in mult:
        w.s(v, n)
    for v in add:
        w.s(v, n)
    return w.bytes()


def cxform(mult=(256, 256, 256), add=(0, 0, 0)):
    w = BitWriter()
    n = sbits(*mult, *add)
    w.u(1, 1); w.u(1, 1); w.u(n, 4)
    for v in mult + add:
        w.s(v, n)
    return w.bytes()


def rgb(c):
    return bytes(c[:3])


def rgba(c):
    return bytes(c[:3]) + bytes([c[3] if len(c) > 3 else 255])


# --- tags ---------------------------------------------------------------------

END, SHOW_FRAME, DEFINE_SHAPE, PLACE_OBJECT, REMOVE_OBJECT = 0, 1, 2, 4, 5
SET_BACKGROUND, LOSSLESS, DEFINE_SHAPE2, PLACE_OBJECT2, REMOVE_OBJECT2 = 9, 20, 22, 26, 28
DEFINE_SHAPE3, LOSSLESS2, DEFINE_SPRITE = 32, 36, 39
JPEG2, JPEG4, DEFINE_SHAPE4, SCALING_GRID = 21, 90, 83, 78
MORPH_SHAPE, MORPH_SHAPE2 = 46, 84
DEFINE_BUTTON, DEFINE_BUTTON2, BUTTON_CXFORM = 7, 34, 23
DEFINE_FONT2, DEFINE_FONT3, DEFINE_TEXT, DEFINE_TEXT2, DEFINE_EDIT_TEXT = 48, 75, 11, 33, 37
DEFINE_VIDEO_STREAM, VIDEO_FRAME = 60, 61
PLACE_OBJECT3 = 70
BLEND_MODES = {name: i for i, name in enumerate(
    ["normal0", "normal", "layer", "multiply", "screen", "lighten", "darken", "difference", "add", "subtract",
     "invert", "alpha", "erase", "overlay", "hardlight"])}


def tag(code, body=b"", long_form=False):
    if len(body) < 0x3F and not long_form:
        return struct.pack("<H", (code << 6) | len(body)) + body
    return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body


def show():
    return tag(SHOW_FRAME)


def background(c):
    return tag(SET_BACKGROUND, rgb(c))


def place_body(depth, char, mtx, cx, clip, move, ratio, flags2=None):
    """The fields PlaceObject2 and PlaceObject3 share; flags2 makes it the latter's."""
    flags = (0x01 if move else 0) | (0x02 if char is not None else 0) | (0x04 if mtx is not None else 0)
    flags |= (0x08 if cx is not None else 0) | (0x40 if clip is not None else 0) | (0x10 if ratio is not None else 0)
    body = struct.pack("<BH", flags, depth) if flags2 is None else struct.pack("<BBH", flags, flags2, depth)
    if char is not None:
        body += struct.pack("<H", char)
    if mtx is not None:
        body += mtx
    if cx is not None:
        body += cx
    if ratio is not None:
        body += struct.pack("<H", ratio)
    if clip is not None:
        body += struct.pack("<H", clip)
    return body


def place2(depth, char=None, mtx=None, cx=None, clip=None, move=False, ratio=None):
    return tag(PLACE_OBJECT2, place_body(depth, char, mtx, cx, clip, move, ratio))


def place3(depth, char=None, mtx=None, cx=None, move=False, filters=None, blend=None, cache=None, visible=None,
           opaque=None):
    """PlaceObject3; filters as filter records, blend as a mode number, opaque as the background colour."""
    flags2 = (0x01 if filters is not None else 0) | (0x02 if blend is not None else 0)
    flags2 |= (0x04 if cache is not None else 0) | (0x20 if visible is not None else 0) | (0x40 if opaque else 0)
    body = place_body(depth, char, mtx, cx, None, move, None, flags2)
    if filters is not None:
        body += bytes([len(filters)]) + b"".join(filters)
    if blend is not None:
        body += bytes([blend])
    if cache is not None:
        body += bytes([cache])
    if visible is not None:
        body += bytes([visible])
    if opaque:
        body += rgba(opaque)
    return tag(PLACE_OBJECT3, body)


def remove2(depth):
    return tag(REMOVE_OBJECT2, struct.pack("<H", depth))


def swf(tags, width, height, rate=0x0C00, count=None, compressed=False, version=10, stage=None):
    """A whole file; `count` defaults to the ShowFrame tags, `stage` overrides the rectangle bytes."""
    data = b"".join(tags)
    if count is None:
        count = sum(1 for t in tags if t == show())
    body = (stage or rect(0, width, 0, height)) + struct.pack("<HH", rate, count) + data + tag(END)
    length = 8 + len(body)
    if compressed:
        return b"CWS" + bytes([version]) + struct.pack("<I", length) + zlib.compress(body, 9)
    return b"FWS" + bytes([version]) + struct.pack("<I", length) + body


# --- shapes -------------------------------------------------------------------


def solid(c):
    return b"\x00" + rgba(c)


def gradient(kind, mtx, stops, spread=0):
    body = bytes([kind]) + mtx + bytes([(spread << 6) | len(stops)])
    for ratio, c in stops:
        body += bytes([ratio]) + rgba(c)
    return body


def bitmap_fill(bitmap_id, mtx, kind=0x41):
    return bytes([kind]) + struct.pack("<H", bitmap_id) + mtx


def style_array(styles):
    return bytes([len(styles)]) + b"".join(styles)


def shape_records(records, nfill, nline):
    """SHAPE records: ("move", x, y, fill0, fill1[, line]), ("line", dx, dy) or
    ("curve", cdx, cdy, adx, ady)."""
    w = BitWriter()
    w.u(nfill, 4)
    w.u(nline, 4)
    for r in records:
        if r[0] == "move":
            x, y, f0, f1 = r[1:5]
            w.u(0, 1)
            w.u(0b01111 if len(r) > 5 else 0b00111, 5)  # [line style], fill1, fill0, move
            n = sbits(x, y)
            w.u(n, 5); w.s(x, n); w.s(y, n)
            w.u(f0, nfill); w.u(f1, nfill)
            if len(r) > 5:
                w.u(r[5], nline)
        elif r[0] == "line":
            _, dx, dy = r
            n = max(2, sbits(dx, dy))
            w.u(1, 1); w.u(1, 1); w.u(n - 2, 4)
            w.u(1, 1)
            w.s(dx, n); w.s(dy, n)
        else:
            values = r[1:]
            n = max(2, sbits(*values))
            w.u(1, 1); w.u(0, 1); w.u(n - 2, 4)
            for v in values:
                w.s(v, n)
    w.u(0, 6)
    return w.bytes()


def shape(char, bounds, fills, records, lines=()):
    """DefineShape3 (lines as LINESTYLE: width, RGBA)."""
    nfill = max(1, len(fills).bit_length())
    nline = max(1, len(lines).bit_length())
    body = struct.pack("<H", char) + rect(*bounds) + style_array(fills) + style_array(list(lines))
    return tag(DEFINE_SHAPE3, body + shape_records(records, nfill, nline))


def shape4(char, bounds, fills, records, lines=()):
    """DefineShape4; lines as line4()."""
    nfill = max(1, len(fills).bit_length())
    nline = max(1, len(lines).bit_length())
    body = struct.pack("<H", char) + rect(*bounds) + rect(*bounds) + b"\0"
    body += style_array(fills) + style_array(list(lines))
    return tag(DEFINE_SHAPE4, body + shape_records(records, nfill, nline))


def line3(width, c):
    return struct.pack("<H", width) + rgba(c)


def line4(width, start_cap=0, end_cap=0, join=0, colour=None, fill=None):
    """LINESTYLE2: caps and join 0 round, 1 none or bevel, 2 square or miter."""
    flags0 = (start_cap << 6) | (join << 4) | (0x08 if fill is not None else 0)
    body = struct.pack("<HBB", width, flags0, end_cap)
    if join == 2:
        body += struct.pack("<H", 3 << 8)
    return body + (fill if fill is not None else rgba(colour))


def box(x0, y0, x1, y1, f0=0, f1=1):
    """A clockwise rectangle on screen (y grows downwards)."""
    return [("move", x0, y0, f0, f1), ("line", x1 - x0, 0), ("line", 0, y1 - y0),
            ("line", x0 - x1, 0), ("line", 0, y0 - y1)]


def rect_shape(char, x0, y0, x1, y1, fill):
    return shape(char, (x0, x1, y0, y1), [fill], box(x0, y0, x1, y1))


def px(n):
    return n * 20


# --- the files ----------------------------------------------------------------

RED, GREEN, BLUE, WHITE = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)
SPRITE_COLOURS = [(200, 30, 30), (30, 200, 30), (30, 30, 200), (200, 200, 30)]


def one_frame(width=px(20), height=px(10), **kw):
    return swf([background((1, 2, 3)), show()], width, height, **kw)


def header_files():
    files = {}
    base = one_frame()
    files["short7.swf"] = base[:7]
    files["not-s.swf"] = base[:2] + b"X" + base[3:]
    files["x-first.swf"] = b"X" + base[1:]
    files["lzma.swf"] = b"Z" + base[1:]
    files["stage-550x400.swf"] = swf([show()], 11000, 8000, stage=rect(0, 11000, 0, 8000, n=15))
    files["stage-551.swf"] = swf([show()], 11001, 8000, stage=rect(0, 11001, 0, 8000, n=15))
    files["rate-0c00.swf"] = one_frame(rate=0x0C00)
    files["rate-1df0.swf"] = one_frame(rate=0x1DF0)
    files["rate-0.swf"] = one_frame(rate=0)
    files["cws.swf"] = swf([background((1, 2, 3)), show(), show()], px(30), px(20), compressed=True)
    # Incompressible bytes in a tag no reader knows: a CWS of about 100 KB.
    noise = random.Random(28).randbytes(100 * 1024)
    files["cws-100k.swf"] = swf([tag(255, noise, long_form=True), background((1, 2, 3)), show(), show(), show()],
                                px(64), px(48), compressed=True)
    files["cws-garbage.swf"] = b"CWS\x0a" + struct.pack("<I", 5000) + random.Random(7).randbytes(4000)
    files["count-mismatch.swf"] = swf([show(), show()], px(20), px(10), count=3)
    files["stage-2p30.swf"] = swf([show()], 1 << 30, px(10), stage=rect(0, 1 << 30, 0, px(10), n=31))
    files["stage-extremes.swf"] = swf([show()], 0, 0, stage=rect(-(1 << 30), (1 << 30) - 1, -(1 << 30), (1 << 30) - 1, n=31))
    files["stage-empty.swf"] = swf([show()], 0, 0, stage=rect(0, 0, 0, 0, n=0))
    files["stage-8193.swf"] = swf([show()], px(8193), px(10))
    files["stage-8192.swf"] = swf([show()], px(8192), px(1))
    return files


def drawing_files():
    files = {}
    files["background.swf"] = swf([background((10, 120, 200)), show()], px(40), px(30))
    files["background2.swf"] = swf([background((220, 40, 90)), show(), show()], px(40), px(30))

    red_box = rect_shape(1, px(20), px(20), px(60), px(50), solid(RED))
    files["rect.swf"] = swf([background(WHITE), red_box, place2(1, 1, matrix()), show()], px(100), px(80))
    files["move.swf"] = swf([background(WHITE), red_box, place2(1, 1, matrix()), show(),
                             place2(1, mtx=matrix(px(30), px(20)), move=True), show(),
                             remove2(1), show()], px(100), px(80))
    files["alpha.swf"] = swf([background(BLUE), red_box,
                              place2(1, 1, matrix(), cxform_alpha(mult=(256, 256, 256, 128))), show()],
                             px(100), px(80))

    # Left: a linear gradient red to blue from x 20 to 80; right: a radial
    # one, green at its centre (the middle of pixel 150, 50), yellow from
    # radius 30 on.
    linear = gradient(0x10, matrix(px(50), 0, sx=px(60) / 32768, sy=px(60) / 32768), [(0, RED), (255, BLUE)])
    radial = gradient(0x12, matrix(px(150) + 10, px(50) + 10, sx=px(30) / 16384, sy=px(30) / 16384),
                      [(0, GREEN), (255, (255, 255, 0))])
    files["gradients.swf"] = swf([background(WHITE),
                                  rect_shape(1, 0, 0, px(100), px(100), linear),
                                  rect_shape(2, px(100), 0, px(200), px(100), radial),
                                  place2(1, 1, matrix()), place2(2, 2, matrix()), show()], px(200), px(100))

    # An 8 x 6 bitmap of format 5 (Lossless) and a 5 x 4 one of format 3
    # (Lossless2, colour-mapped), each filling a shape at one pixel to a pixel.
    w5, h5 = 8, 6
    pix5 = [((x * 30) % 256, (y * 40) % 256, (x * y * 7) % 256) for y in range(h5) for x in range(w5)]
    data5 = b"".join(bytes([255, r, g, b]) for r, g, b in pix5)
    lossless = tag(LOSSLESS, struct.pack("<HBHH", 7, 5, w5, h5) + zlib.compress(data5), long_form=True)
    w3, h3 = 5, 4
    table = [(10, 20, 30), (200, 100, 50), (0, 250, 125), (90, 90, 255)]
    index3 = [(x + y) % 4 for y in range(h3) for x in range(w3)]
    row = (w3 + 3) & ~3
    data3 = b"".join(bytes(c) + b"\xff" for c in table)
    data3 += b"".join(bytes(index3[y * w3:(y + 1) * w3]) + b"\0" * (row - w3) for y in range(h3))
    lossless2 = tag(LOSSLESS2, struct.pack("<HBHHB", 8, 3, w3, h3, len(table) - 1) + zlib.compress(data3),
                    long_form=True)
    x5, y5, x3, y3 = px(10), px(10), px(30), px(12)
    files["bitmap.swf"] = swf([background(WHITE), lossless, lossless2,
                               shape(1, (x5, x5 + px(w5), y5, y5 + px(h5)),
                                     [bitmap_fill(7, matrix(x5, y5, sx=20, sy=20))],
                                     box(x5, y5, x5 + px(w5), y5 + px(h5))),
                               shape(2, (x3, x3 + px(w3), y3, y3 + px(h3)),
                                     [bitmap_fill(8, matrix(x3, y3, sx=20, sy=20), kind=0x43)],
                                     box(x3, y3, x3 + px(w3), y3 + px(h3))),
                               place2(1, 1, matrix()), place2(2, 2, matrix()), show()], px(50), px(30))
    with open(os.path.join(OUT, "bitmap.expected"), "w") as f:
        for i, (r, g, b) in enumerate(pix5):
            f.write("%d %d %d %d %d\n" % (10 + i % w5, 10 + i // w5, r, g, b))
        for i, k in enumerate(index3):
            r, g, b = table[k]
            f.write("%d %d %d %d %d\n" % (30 + i % w3, 12 + i // w3, r, g, b))

    # A square with a square hole: the outer edges fill on one side, the
    # hole's edges (drawn the same way round) on the other.
    files["hole.swf"] = swf([background(WHITE),
                             shape(1, (px(10), px(90), px(10), px(90)), [solid(RED)],
                                   box(px(10), px(10), px(90), px(90), 0, 1) +
                                   box(px(35), px(35), px(65), px(65), 1, 0)),
                             place2(1, 1, matrix()), show()], px(100), px(100))

    # The clip at depth 1 masks depths 2 and 3 to x 30 to 70; depth 4 is free.
    files["clip.swf"] = swf([background(WHITE),
                             rect_shape(1, px(30), 0, px(70), px(100), solid((0, 0, 0))),
                             rect_shape(2, 0, 0, px(100), px(50), solid(RED)),
                             rect_shape(3, 0, px(50), px(100), px(100), solid(GREEN)),
                             rect_shape(4, 0, 0, px(10), px(100), solid(BLUE)),
                             place2(1, 1, matrix(), clip=3), place2(2, 2, matrix()), place2(3, 3, matrix()),
                             place2(4, 4, matrix()), show()], px(100), px(100))

    # A sprite of four frames, each showing its own colour, in a movie of six.
    shapes = [rect_shape(i + 1, 0, 0, px(40), px(40), solid(c)) for i, c in enumerate(SPRITE_COLOURS)]
    sprite_tags = [place2(1, 1, matrix()), show()]
    for i in (2, 3, 4):
        sprite_tags += [place2(1, i, move=True), show()]
    sprite = tag(DEFINE_SPRITE, struct.pack("<HH", 10, 4) + b"".join(sprite_tags) + tag(END), long_form=True)
    files["sprite.swf"] = swf([background(WHITE)] + shapes + [sprite, place2(1, 10, matrix()), show()] +
                              [show()] * 5, px(40), px(40))

    # Three frames of red, green and blue.
    three = [rect_shape(i + 1, 0, 0, px(30), px(30), solid(c)) for i, c in enumerate((RED, GREEN, BLUE))]
    files["three.swf"] = swf([background(WHITE)] + three + [place2(1, 1, matrix()), show(),
                                                              place2(1, 2, move=True), show(),
                                                              place2(1, 3, move=True), show()], px(30), px(30))

    # 101 pixels wide (a stride of 304 bytes): red on the top left quarter.
    files["pitch.swf"] = swf([background((10, 20, 30)), rect_shape(1, 0, 0, px(50), px(3), solid(RED)),
                              place2(1, 1, matrix()), show()], px(101), px(7))
    files["hostile.swf"] = hostile()
    return files


def hostile():
    """Damaged and oversized definitions beside one good red square at (40..60, 40..60)."""
    lossless_huge = tag(LOSSLESS, struct.pack("<HBHH", 20, 5, 8193, 8193) + zlib.compress(b"\0" * 64))
    lossless_bad = tag(LOSSLESS, struct.pack("<HBHH", 21, 5, 64, 64) + b"\x78\x9c garbage, not deflate")
    sof = b"\xff\xc0" + struct.pack(">HBHHB", 17, 8, 60000, 60000, 3) + b"\x01\x22\x00\x02\x11\x01\x03\x11\x01"
    jpeg_huge = tag(21, struct.pack("<H", 22) + b"\xff\xd8" + sof + b"\xff\xd9")
    shape_bad = tag(DEFINE_SHAPE3, struct.pack("<H", 23) + rect(0, 20, 0, 20) + b"\xff\xff\xff\x00")
    covers = [bitmap_fill(20, matrix(sx=20, sy=20)), bitmap_fill(21, matrix(sx=20, sy=20)),
              bitmap_fill(22, matrix(sx=20, sy=20))]
    shape_bitmaps = shape(24, (0, px(100), 0, px(100)), covers,
                          box(0, 0, px(100), px(30), 0, 1) + box(0, px(30), px(100), px(60), 0, 2) +
                          box(0, px(60), px(100), px(100), 0, 3))
    good = rect_shape(25, px(40), px(40), px(60), px(60), solid(RED))
    # A bitmap fill squeezed to a sliver, which cairo refuses to draw.
    small = tag(LOSSLESS, struct.pack("<HBHH", 26, 5, 8, 6) + zlib.compress(b"\xff\x80\x40\x20" * 48))
    squeezed = shape(27, (px(70), px(78), px(70), px(76)), [bitmap_fill(26, matrix(px(70), px(70), sx=16, sy=20 / 65536))],
                     box(px(70), px(70), px(78), px(76)))
    # A sprite that places itself: nesting stops it.
    itself = tag(DEFINE_SPRITE, struct.pack("<HH", 30, 1) + place2(1, 30, matrix()) + show() + tag(END))
    tags = [background(WHITE), lossless_huge, lossless_bad, jpeg_huge, shape_bad, shape_bitmaps, good, small, squeezed,
            itself, place2(1, 24, matrix()), place2(6, 27, matrix()), place2(2, 25, matrix()),
            place2(3, 999, matrix()), place2(4, 30, matrix()), place2(5, 23, matrix()), show()]
    body = rect(0, px(100), 0, px(100)) + struct.pack("<HH", 0x0C00, 1) + b"".join(tags)
    body += struct.pack("<HI", (777 << 6) | 0x3F, 0xFFFFFFF0) + b"runs past the end"
    return b"FWS\x0a" + struct.pack("<I", 8 + len(body)) + body


# A 16 x 16 JPEG of one colour (0x3366CC), as ffmpeg writes it.
JPEG_3366CC = base64.b64decode(
    "/9j/4AAQSkZJRgABAgAAAQABAAD//gAQTGF2YzU5LjM3LjEwMAD/2wBDAAgEBAQEBAUFBQUFBQYGBgYGBgYGBgYGBgYHBwcICAgHBwcGBgcHCAgICAkJ"
    "CQgICAgJCQoKCgwMCwsODg4RERT/xABMAAEBAAAAAAAAAAAAAAAAAAAABQEBAQAAAAAAAAAAAAAAAAAAAAYQAQAAAAAAAAAAAAAAAAAAAAARAQAAAAAA"
    "AAAAAAAAAAAAAAD/wAARCAAQABADARIAAhIAAxIA/9oADAMBAAIRAxEAPwCCLsToAA//2Q==")


def gif(width, height, palette, indices, transparent=None):
    """A GIF of one image. Its LZW codes stay 9 bits wide: a clear code is
    sent before the table would need a tenth bit."""
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0)
    out += b"".join(bytes(c) for c in palette) + b"\0\0\0" * (256 - len(palette))
    if transparent is not None:
        out += b"\x21\xf9\x04" + bytes([1, 0, 0, transparent, 0])
    out += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x08"
    codes, since_clear = [256], 0
    for i in indices:
        if since_clear == 250:
            codes.append(256)
            since_clear = 0
        codes.append(i)
        since_clear += 1
    codes.append(257)
    bits = 0
    nbits = 0
    data = bytearray()
    for c in codes:  # least significant bit first
        bits |= c << nbits
        nbits += 9
        while nbits >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        data.append(bits & 0xFF)
    for i in range(0, len(data), 255):
        block = data[i:i + 255]
        out += bytes([len(block)]) + block
    return out + b"\0\x3b"


def bitmap_box(char, bitmap_id, x, y, w, h, kind=0x41):
    """A shape showing bitmap `bitmap_id` one pixel to a pixel at (x, y), w x h pixels."""
    return shape(char, (px(x), px(x + w), px(y), px(y + h)),
                 [bitmap_fill(bitmap_id, matrix(px(x), px(y), sx=20, sy=20), kind=kind)],
                 box(px(x), px(y), px(x + w), px(y + h)))


def morph_shape(char, start, end, start_colour, end_colour, version=1):
    """A morph of one filled rectangle (x0, y0, x1, y1) into another."""
    bounds = rect(start[0], start[2], start[1], start[3]) + rect(end[0], end[2], end[1], end[3])
    if version == 2:
        bounds += bounds + b"\0"
    styles = b"\x01\x00" + rgba(start_colour) + rgba(end_colour) + b"\x00"
    start_edges = shape_records(box(*start), 1, 0)
    end_edges = shape_records([("move", end[0], end[1], 0, 0)] + box(*end)[1:], 0, 0)
    body = struct.pack("<H", char) + bounds + struct.pack("<I", len(styles) + len(start_edges))
    return tag(MORPH_SHAPE if version == 1 else MORPH_SHAPE2, body + styles + start_edges + end_edges)


def button(char, records, version=2):
    """DefineButton or DefineButton2; records: (states, character, depth, matrix),
    states 1 up, 2 over, 4 down, 8 hit."""
    body = struct.pack("<H", char) + (b"\0\0\0" if version == 2 else b"")
    for states, ch, depth, mtx in records:
        body += struct.pack("<BHH", states, ch, depth) + mtx + (cxform_alpha() if version == 2 else b"")
    body += b"\0" + (b"" if version == 2 else b"\0")  # records end; a DefineButton's actions end
    return tag(DEFINE_BUTTON2 if version == 2 else DEFINE_BUTTON, body)


def font(char, name, glyphs, em=1024, version=2, advance=None, shift_jis=False):
    """DefineFont2 or 3 with layout; glyphs: (code, SHAPE records on the EM square)."""
    shapes = [shape_records(records, 1, 0) for code, records in glyphs]
    offsets, at = [], 2 * len(shapes) + 2
    for data in shapes:
        offsets.append(at)
        at += len(data)
    flags = 0x80 | 0x04 | (0x40 if shift_jis else 0)
    body = struct.pack("<HBBB", char, flags, 1, len(name)) + name.encode() + struct.pack("<H", len(glyphs))
    body += b"".join(struct.pack("<H", o) for o in offsets) + struct.pack("<H", at) + b"".join(shapes)
    body += b"".join(struct.pack("<H", code) for code, records in glyphs)
    body += struct.pack("<HHh", int(em * 0.8), int(em * 0.2), 0)
    body += b"".join(struct.pack("<h", advance or em) for _ in glyphs)
    body += b"".join(rect(0, 0, 0, 0) for _ in glyphs) + struct.pack("<H", 0)
    return tag(DEFINE_FONT2 if version == 2 else DEFINE_FONT3, body, long_form=True)


def text(char, bounds, runs, version=1):
    """DefineText or DefineText2; runs: (font, colour, x, y, height, [(glyph, advance)])."""
    body = struct.pack("<H", char) + rect(*bounds) + matrix() + bytes([8, 16])
    for font_id, colour, x, y, height, glyphs in runs:
        body += bytes([0x80 | 0x08 | 0x04 | 0x02 | 0x01]) + struct.pack("<H", font_id)
        body += rgb(colour) if version == 1 else rgba(colour)
        body += struct.pack("<hhHB", x, y, height, len(glyphs))
        w = BitWriter()
        for index, advance in glyphs:
            w.u(index, 8)
            w.s(advance, 16)
        body += w.bytes()
    return tag(DEFINE_TEXT if version == 1 else DEFINE_TEXT2, body + b"\0", long_form=True)


def edit_text(char, bounds, initial, font_id=None, height=px(20), colour=(0, 0, 0), border=False, html=False,
              outlines=False, wrap=False, layout=None):
    """DefineEditText; layout: (align, left margin, right margin, indent, leading) in twips."""
    flags1 = 0x80 | 0x04 | (0x01 if font_id is not None else 0) | (0x40 | 0x20 if wrap else 0)
    flags2 = (0x08 if border else 0) | (0x02 if html else 0) | (0x01 if outlines else 0) | (0x20 if layout else 0)
    body = struct.pack("<H", char) + rect(*bounds) + bytes([flags1, flags2])
    if font_id is not None:
        body += struct.pack("<HH", font_id, height)
    body += rgba(colour)
    if layout:
        body += struct.pack("<BHHHh", *layout)
    body += b"field\0" + (initial.encode() if isinstance(initial, str) else initial) + b"\0"
    return tag(DEFINE_EDIT_TEXT, body, long_form=True)


def square_glyph(size):
    """A square `size` EM units wide standing on the baseline."""
    return [("move", 0, -size, 0, 1), ("line", size, 0), ("line", 0, size), ("line", -size, 0), ("line", 0, -size)]


def screen_video_frame(width, height, colour, block=16):
    """A screen video (codec 3) key frame of one colour: every block stored,
    zlib-compressed, blocks and their rows from the bottom up, pixels BGR."""
    w = BitWriter()
    w.u(block // 16 - 1, 4); w.u(width, 12); w.u(block // 16 - 1, 4); w.u(height, 12)
    out = w.bytes()
    for by in range(0, height, block):
        for bx in range(0, width, block):
            bw, bh = min(block, width - bx), min(block, height - by)
            pixels = bytes([colour[2], colour[1], colour[0]]) * (bw * bh)
            data = zlib.compress(pixels)
            out += struct.pack(">H", len(data)) + data
    return out


def video_stream(char, width, height, frames, codec=3, smoothing=False):
    return tag(DEFINE_VIDEO_STREAM, struct.pack("<HHHHBB", char, frames, width, height, 1 if smoothing else 0, codec))


def video_frame(char, number, data):
    return tag(VIDEO_FRAME, struct.pack("<HH", char, number) + data, long_form=True)


def content_files():
    """The movies of the content table: one case each."""
    files = {}
    # A 32 x 24 screen video of three frames (red, green, blue), placed twice
    # its size at (10, 10) showing its frame 1 (ratio 1), then its frame 2.
    frames = [video_frame(1, i, screen_video_frame(32, 24, c)) for i, c in enumerate((RED, GREEN, BLUE))]
    files["video.swf"] = swf([background(WHITE), video_stream(1, 32, 24, 3)] + frames +
                             [place2(1, 1, matrix(px(10), px(10), sx=2.0, sy=2.0), ratio=1), show(),
                              place2(1, ratio=2, move=True), show()], px(100), px(80))
    # Its middle frame damaged: that frame shows the one before it.
    damaged = [frames[0], video_frame(1, 1, b"\x00\x20\x00\x18\xff\xff damaged"), frames[2]]
    files["video-damaged.swf"] = swf([background(WHITE), video_stream(1, 32, 24, 3)] + damaged +
                                     [place2(1, 1, matrix(), ratio=0), show(), place2(1, ratio=1, move=True), show(),
                                      place2(1, ratio=2, move=True), show()], px(40), px(30))
    # Sound tags between the frames: a stream head, a block in each frame, a
    # sound defined and started. They draw nothing and add no frame.
    mp3_frame = b"\xff\xfb\x90\x64" + bytes(413)
    files["sound.swf"] = swf([background(WHITE), tag(45, bytes([0x02, 0x22, 0x02, 0x00, 0x00])),
                              tag(14, struct.pack("<HBI", 5, 0x2E, 1152) + mp3_frame, long_form=True),
                              rect_shape(1, 0, 0, px(20), px(20), solid(RED)),
                              rect_shape(2, 0, 0, px(20), px(20), solid(GREEN)),
                              tag(19, struct.pack("<Hh", 1152, 0) + mp3_frame, long_form=True),
                              tag(15, struct.pack("<HB", 5, 0)), place2(1, 1, matrix()), show(),
                              tag(19, struct.pack("<Hh", 1152, 0) + mp3_frame, long_form=True),
                              tag(89, b"sound\0" + b"\0"), place2(1, 2, move=True), show()], px(40), px(40))
    # DefineText with a DefineFont2 square glyph: three red squares 16
    # pixels high on the baseline at y 40, x 10, 35 and 60; DefineText2
    # with a DefineFont3 square: three blue ones on the baseline at y 80.
    files["text.swf"] = swf([background(WHITE),
                             font(1, "Squares", [(ord("A"), square_glyph(820))]),
                             font(2, "Squares3", [(ord("A"), square_glyph(16400))], em=20480, version=3),
                             text(3, (0, px(100), 0, px(50)),
                                  [(1, RED, px(10), px(40), px(20), [(0, px(25))] * 3)]),
                             text(4, (0, px(100), 0, px(100)),
                                  [(2, BLUE, px(10), px(80), px(20), [(0, px(25))] * 3)], version=2),
                             place2(1, 3, matrix()), place2(2, 4, matrix()), show()], px(100), px(100))
    # An older movie (version 5) in Shift-JIS: a device-font field of the
    # three kanji for one, and a field in the glyphs of a font whose codes
    # are Shift-JIS (a square for the same kanji).
    one = b"\x88\xea"
    files["shift-jis.swf"] = swf([background(WHITE),
                                  tag(DEFINE_FONT2, struct.pack("<HBBB", 1, 0, 1, 5) + b"_sans" + b"\0\0",
                                      long_form=True),
                                  font(2, "Squares", [(0x88EA, square_glyph(820))], shift_jis=True),
                                  edit_text(3, (px(10), px(190), px(10), px(50)), one * 3, font_id=1, height=px(30),
                                            colour=(0, 0, 200)),
                                  edit_text(4, (px(10), px(190), px(60), px(90)), one * 2, font_id=2, height=px(20),
                                            colour=(0, 150, 0), outlines=True),
                                  place2(1, 3, matrix()), place2(2, 4, matrix()), show()], px(200), px(100), version=5)
    # DefineText in a device font: a DefineFont2 named "_sans" whose one
    # glyph, for "H", has no outline; three H 30 pixels high from x 10.
    files["device-text.swf"] = swf([background(WHITE), font(1, "_sans", [(ord("H"), [])]),
                                    text(2, (0, px(120), 0, px(60)),
                                         [(1, (0, 120, 0), px(10), px(40), px(30), [(0, px(30))] * 3)]),
                                    place2(1, 2, matrix()), show()], px(120), px(60))
    # DefineEditText: a field with a border in device fonts, Latin and then
    # Japanese text on a grey stage; a field in the square glyphs of a
    # DefineFont2; an HTML field whose text is green and right-aligned.
    grey = (200, 200, 200)
    files["edit-text.swf"] = swf([background(grey),
                                  font(1, "Squares", [(ord("A"), square_glyph(820))], advance=1024),
                                  tag(DEFINE_FONT2, struct.pack("<HBBB", 2, 0, 1, 5) + b"_sans" + b"\0\0",
                                      long_form=True),
                                  edit_text(3, (px(10), px(190), px(10), px(50)), "Hello", font_id=2, height=px(30),
                                            colour=(200, 0, 0), border=True),
                                  edit_text(4, (px(10), px(190), px(60), px(100)), "\u4e00\u4e00\u4e00", font_id=2,
                                            height=px(30), colour=(0, 0, 200), border=True),
                                  edit_text(5, (px(10), px(190), px(110), px(140)), "AAA", font_id=1, height=px(20),
                                            colour=(0, 150, 0), outlines=True),
                                  edit_text(6, (px(10), px(190), px(150), px(190)),
                                            '<p align="right"><font color="#00C000">Right</font></p>', font_id=2,
                                            height=px(30), colour=(0, 0, 0), html=True, wrap=True),
                                  place2(1, 3, matrix()), place2(2, 4, matrix()), place2(3, 5, matrix()),
                                  place2(4, 6, matrix()), show()], px(200), px(200))
    # DefineButton2: up state green at (10, 10), over and down states red
    # (not shown); DefineButton: up state blue, turned yellow by DefineButtonCxform.
    files["buttons.swf"] = swf([background(WHITE),
                                rect_shape(1, 0, 0, px(20), px(20), solid(GREEN)),
                                rect_shape(2, 0, 0, px(20), px(20), solid(RED)),
                                rect_shape(3, 0, 0, px(20), px(20), solid(BLUE)),
                                button(10, [(1 | 8, 1, 1, matrix(px(10), px(10))),
                                            (2 | 4, 2, 2, matrix(px(40), px(10)))]),
                                button(11, [(1, 3, 1, matrix(px(70), px(10)))], version=1),
                                tag(BUTTON_CXFORM, struct.pack("<H", 11) + cxform(mult=(0, 0, 0), add=(255, 255, 0))),
                                place2(1, 10, matrix()), place2(2, 11, matrix()), show()], px(100), px(40))
    # A red 20 x 20 box at x 10 turning into a blue one at x 70, shown at
    # ratios 0, one half and 1; DefineMorphShape2 the same, 40 pixels lower.
    morphs = [morph_shape(1, (px(10), px(10), px(30), px(30)), (px(70), px(10), px(90), px(30)), RED, BLUE),
              morph_shape(2, (px(10), px(50), px(30), px(70)), (px(70), px(50), px(90), px(70)), RED, BLUE, 2)]
    frames = []
    for i, ratio in enumerate((0, 32768, 65535)):
        for depth in (1, 2):
            frames.append(place2(depth, depth, matrix(), ratio=ratio) if i == 0 else
                          place2(depth, ratio=ratio, move=True))
        frames.append(show())
    files["morph.swf"] = swf([background(WHITE)] + morphs + frames, px(100), px(80))
    # 15-bit pixels: left half 31/0/0 (red), right half 0/16/31 (0, 132, 255).
    w, h = 8, 4
    row = b"".join(struct.pack(">H", (31 << 10) if x < 4 else (16 << 5) | 31) for x in range(w))
    files["lossless15.swf"] = swf([background(WHITE),
                                   tag(LOSSLESS, struct.pack("<HBHH", 1, 4, w, h) + zlib.compress(row * h)),
                                   bitmap_box(2, 1, 10, 10, w, h), place2(1, 2, matrix()), show()], px(30), px(20))
    # GIF: an 8 x 8 picture, red on its left half, transparent (index 1) on its right.
    picture = gif(8, 8, [RED, (0, 255, 255)], [0 if x < 4 else 1 for y in range(8) for x in range(8)], transparent=1)
    files["gif.swf"] = swf([background(BLUE), tag(JPEG2, struct.pack("<H", 1) + picture, long_form=True),
                            bitmap_box(2, 1, 10, 10, 8, 8), place2(1, 2, matrix()), show()], px(30), px(30))
    # DefineBitsJPEG4: the 16 x 16 JPEG, its alpha plane 128 everywhere, deblocking at 1.0.
    alpha = zlib.compress(bytes([128] * 256))
    jpeg4 = struct.pack("<HIH", 1, len(JPEG_3366CC), 0x0100) + JPEG_3366CC + alpha
    files["jpeg4.swf"] = swf([background(WHITE), tag(JPEG4, jpeg4, long_form=True), bitmap_box(2, 1, 10, 10, 16, 16),
                              place2(1, 2, matrix()), show()], px(40), px(40))
    # DefineShape4: a line 20 pixels wide from (20, 30) to (180, 30), filled
    # with a gradient red to blue across it; its start cap none, end cap square.
    ramp = gradient(0x10, matrix(px(100), 0, sx=px(160) / 32768, sy=px(160) / 32768), [(0, RED), (255, BLUE)])
    files["line-gradient.swf"] = swf([background(WHITE),
                                      shape4(1, (0, px(200), 0, px(60)), [],
                                             [("move", px(20), px(30), 0, 0, 1), ("line", px(160), 0)],
                                             [line4(px(20), start_cap=1, end_cap=2, fill=ramp)]),
                                      place2(1, 1, matrix()), show()], px(200), px(60))
    # 9-slice: a 20 x 20 pixel box, a 4-pixel red border around green, in a
    # sprite whose grid is the inner 12 x 12; placed 3 times its size at (10, 10).
    frame_box = shape(1, (0, px(20), 0, px(20)), [solid(RED), solid(GREEN)],
                      box(0, 0, px(20), px(20), 0, 1) + box(px(4), px(4), px(16), px(16), 1, 2))
    sliced = tag(DEFINE_SPRITE, struct.pack("<HH", 2, 1) + place2(1, 1, matrix()) + show() + tag(END))
    grid = tag(SCALING_GRID, struct.pack("<H", 2) + rect(px(4), px(16), px(4), px(16)))
    files["nine-slice.swf"] = swf([background(WHITE), frame_box, sliced, grid,
                                   place2(1, 2, matrix(px(10), px(10), sx=3.0, sy=3.0)), show()], px(80), px(80))
    return files


GREY = (102, 128, 128)


# --- filters (FILTERLIST records) ---------------------------------------------


def fixed(v):
    return struct.pack("<i", round(v * 65536))


def fixed8(v):
    return struct.pack("<h", round(v * 256))


def floats(*values):
    return b"".join(struct.pack("<f", v) for v in values)


def shadow_flags(inner, knockout, composite, passes, on_top=None):
    flags = (0x80 if inner else 0) | (0x40 if knockout else 0) | (0x20 if composite else 0)
    if on_top is None:
        return bytes([flags | passes])
    return bytes([flags | (0x10 if on_top else 0) | passes])


def drop_shadow(colour, blur, angle, distance, strength=1.0, inner=False, knockout=False, composite=True, passes=1):
    """Angles in degrees; blur, distance in pixels."""
    return (b"\x00" + rgba(colour) + fixed(blur) + fixed(blur) + fixed(math.radians(angle)) + fixed(distance) +
            fixed8(strength) + shadow_flags(inner, knockout, composite, passes))


def blur_filter(blur, passes=1):
    return b"\x01" + fixed(blur) + fixed(blur) + bytes([passes << 3])


def glow(colour, blur, strength=1.0, inner=False, knockout=False, composite=True, passes=1):
    return (b"\x02" + rgba(colour) + fixed(blur) + fixed(blur) + fixed8(strength) +
            shadow_flags(inner, knockout, composite, passes))


def bevel(shadow_colour, highlight, blur, angle, distance, strength=1.0, inner=True, knockout=False, on_top=False,
          passes=1):
    return (b"\x03" + rgba(shadow_colour) + rgba(highlight) + fixed(blur) + fixed(blur) + fixed(math.radians(angle)) +
            fixed(distance) + fixed8(strength) + shadow_flags(inner, knockout, True, passes, on_top))


def gradient_filter(kind, stops, blur, angle, distance, strength=1.0, inner=False, knockout=False, on_top=False,
                    passes=1):
    """kind 4: gradient glow, 7: gradient bevel; stops: (ratio, colour)."""
    body = bytes([kind, len(stops)]) + b"".join(rgba(c) for r, c in stops) + bytes(r for r, c in stops)
    return (body + fixed(blur) + fixed(blur) + fixed(math.radians(angle)) + fixed(distance) + fixed8(strength) +
            shadow_flags(inner, knockout, True, passes, on_top))


def convolution(columns, rows, divisor, bias, kernel, default=(0, 0, 0, 0), clamp=True, preserve_alpha=True):
    return (b"\x05" + bytes([columns, rows]) + floats(divisor, bias) + floats(*kernel) + rgba(default) +
            bytes([(0x02 if clamp else 0) | (0x01 if preserve_alpha else 0)]))


def colour_matrix(values):
    return b"\x06" + floats(*values)


# Red, green and blue each turned into their luminance: a grey.
LUMINANCE = [0.3, 0.59, 0.11, 0, 0] * 3 + [0, 0, 0, 1, 0]


def define_sprite(char, tags):
    return tag(DEFINE_SPRITE, struct.pack("<HH", char, sum(1 for t in tags if t == show())) + b"".join(tags) + tag(END),
               long_form=True)


def compose_files():
    """Movies of blend modes, visibility and opaque backgrounds."""
    files = {}
    # Each blend mode on a grey stage: a red square in the top row and a
    # (60, 200, 100) one in the bottom row, 16 x 30 pixels at x 4 + 20 i.
    modes = ["normal", "layer", "multiply", "screen", "lighten", "darken", "difference", "add", "subtract",
             "invert", "overlay", "hardlight"]
    tags = [background(GREY), rect_shape(1, 0, 0, px(16), px(30), solid(RED)),
            rect_shape(2, 0, 0, px(16), px(30), solid((60, 200, 100)))]
    for i, mode in enumerate(modes):
        tags.append(place3(1 + 2 * i, 1, matrix(px(4 + 20 * i), px(10)), blend=BLEND_MODES[mode]))
        tags.append(place3(2 + 2 * i, 2, matrix(px(4 + 20 * i), px(60)), blend=BLEND_MODES[mode]))
    files["blend.swf"] = swf(tags + [show()], px(20 * len(modes) + 4), px(100))
    # Inside sprites drawn as layers on a grey stage, 80 x 40 pixels each:
    # a blue square whose top right quarter a square in erase mode takes out
    # (at x 10); a blue square whose left half a half-transparent square in
    # alpha mode keeps at half its alpha, and whose right half it drops (at
    # x 100); two overlapping opaque squares, red and green, at half alpha
    # as one layer (at x 190) and as a plain sprite (at x 280). Last, below
    # them, a square in erase mode straight on the stage over a blue one,
    # where there is no layer to erase.
    blue = rect_shape(1, 0, 0, px(80), px(40), solid(BLUE))
    corner = rect_shape(2, 0, 0, px(40), px(20), solid((0, 0, 0)))
    half = rect_shape(3, 0, 0, px(40), px(40), solid((0, 0, 0, 128)))
    red = rect_shape(4, 0, 0, px(50), px(40), solid(RED))
    green = rect_shape(5, 0, 0, px(50), px(40), solid(GREEN))
    erased = define_sprite(10, [place2(1, 1, matrix()), place3(2, 2, matrix(px(40), 0), blend=BLEND_MODES["erase"]), show()])
    kept = define_sprite(11, [place2(1, 1, matrix()), place3(2, 3, matrix(), blend=BLEND_MODES["alpha"]), show()])
    pair = define_sprite(12, [place2(1, 4, matrix()), place2(2, 5, matrix(px(30), 0)), show()])
    half_alpha = cxform_alpha(mult=(256, 256, 256, 128))
    files["layers.swf"] = swf([background(GREY), blue, corner, half, red, green, erased, kept, pair,
                               place3(1, 10, matrix(px(10), px(10)), blend=BLEND_MODES["layer"]),
                               place3(2, 11, matrix(px(100), px(10)), blend=BLEND_MODES["layer"]),
                               place3(3, 12, matrix(px(190), px(10)), cx=half_alpha, blend=BLEND_MODES["layer"]),
                               place2(4, 12, matrix(px(280), px(10)), cx=half_alpha),
                               place2(5, 1, matrix(px(10), px(60))),
                               place3(6, 2, matrix(px(10), px(60)), blend=BLEND_MODES["erase"]), show()],
                              px(370), px(110))
    # Frame 1: a red square hidden, a green one shown; frame 2: the red one
    # shown by a move. A shape whose bounds (x 60 to 100) are larger than the
    # square it fills (x 70 to 90), on an opaque blue background.
    small = shape(3, (px(60), px(100), px(10), px(50)), [solid(RED)], box(px(70), px(20), px(90), px(40)))
    files["visible.swf"] = swf([background(WHITE), rect_shape(1, 0, 0, px(20), px(20), solid(RED)),
                                rect_shape(2, 0, 0, px(20), px(20), solid(GREEN)), small,
                                place3(1, 1, matrix(px(10), px(10)), visible=0),
                                place3(2, 2, matrix(px(10), px(40)), visible=1),
                                place3(3, 3, matrix(), cache=1, opaque=(0, 0, 255, 255)), show(),
                                place3(1, move=True, visible=1), show()], px(110), px(70))
    files["filters.swf"] = filter_cells()
    files["hostile-filters.swf"] = hostile_filters()
    return files


def hostile_filters():
    """Red 20 x 20 squares with filters past their caps or damaged, in two
    rows of four at x 10, 40, 70, 100 and y 10, 35. Top row: 255 blurs 255
    wide in 31 passes (past what a frame may spend: drawn sharp), a colour
    matrix of NaN, a kernel of 16 x 16, a blend mode of 200 (all left
    out: drawn plain). Bottom row: a shadow 30000 pixels away (moved off the
    stage), a filter of id 9 and a list cut short (neither square placed),
    a gradient glow without colours (left out)."""
    nan = float("nan")
    big_kernel = b"\x05" + bytes([16, 16]) + floats(1, 0) + floats(*([0.0] * 16 * 16)) + rgba(RED) + b"\x03"
    no_colours = (bytes([4, 0]) + fixed(4) + fixed(4) + fixed(0) + fixed(0) + fixed8(1) +
                  shadow_flags(False, False, True, 1, False))
    cut = tag(PLACE_OBJECT3, struct.pack("<BBHH", 0x06, 0x01, 7, 1) + matrix(px(70), px(35)) + bytes([3]) +
              blur_filter(4))
    tags = [background(WHITE), rect_shape(1, 0, 0, px(20), px(20), solid(RED)),
            place3(1, 1, matrix(px(10), px(10)), filters=[blur_filter(255, passes=31)] * 255),
            place3(2, 1, matrix(px(40), px(10)), filters=[colour_matrix([nan] * 20)]),
            place3(3, 1, matrix(px(70), px(10)), filters=[big_kernel]),
            place3(4, 1, matrix(px(100), px(10)), blend=200),
            place3(5, 1, matrix(px(10), px(35)), filters=[drop_shadow((0, 0, 0), 0, 45, 30000)]),
            place3(6, 1, matrix(px(40), px(35)), filters=[b"\x09" + bytes(30)]),
            cut,
            place3(8, 1, matrix(px(100), px(35)), filters=[no_colours]), show()]
    return swf(tags, px(130), px(60))


def filter_cells():
    """Filters on 40 x 40 squares, one a cell of 80 x 80 pixels, four cells a
    row; each square at (20, 20) in its cell. Cells, row by row:
    0 drop shadow, black, blur 2, 45 degrees, 10 pixels; 1 the same at 90
    degrees; 2 a blur 8 wide in one pass; 3 the same in three passes;
    4 a green glow, blur 8; 5 the same knocking the square out; 6 an inner
    bevel of a blue square, white light, black shadow, blur 4, 45 degrees,
    4 pixels; 7 a colour matrix turning red grey; 8 a 3 x 3 kernel halving
    the colour and adding 50; 9 a gradient glow of blue from clear to whole,
    blur 8; 10 an inner gradient bevel of a blue square, white to clear to
    black; 11 a green glow, then the colour matrix turning it grey too;
    12 a white drop shadow on a grey ground, composed in difference with its
    square; 13 an inner drop shadow, 45 degrees, 6 pixels; 14 a button whose
    up record has a green glow; 15 a drop shadow hiding its square."""
    square = rect_shape(1, 0, 0, px(40), px(40), solid(RED))
    blue = rect_shape(2, 0, 0, px(40), px(40), solid(BLUE))
    grey = rect_shape(3, 0, 0, px(80), px(80), solid(GREY))
    glow_button = tag(DEFINE_BUTTON2, struct.pack("<HBH", 4, 0, 0) + bytes([0x10 | 0x01]) +
                      struct.pack("<HH", 1, 1) + matrix() + cxform_alpha() + bytes([1]) + glow(GREEN, 8) + b"\0")
    white_to_black = [(0, WHITE + (255,)), (128, (255, 255, 255, 0)), (255, (0, 0, 0, 255))]
    cells = [
        (1, [drop_shadow((0, 0, 0), 2, 45, 10)]),
        (1, [drop_shadow((0, 0, 0), 2, 90, 10)]),
        (1, [blur_filter(8)]),
        (1, [blur_filter(8, passes=3)]),
        (1, [glow(GREEN, 8)]),
        (1, [glow(GREEN, 8, knockout=True)]),
        (2, [bevel((0, 0, 0), WHITE, 4, 45, 4)]),
        (1, [colour_matrix(LUMINANCE)]),
        (1, [convolution(3, 3, 2, 50, [0, 0, 0, 0, 1, 0, 0, 0, 0])]),
        (1, [gradient_filter(4, [(0, (0, 0, 255, 0)), (255, (0, 0, 255, 255))], 8, 0, 0)]),
        (2, [gradient_filter(7, white_to_black, 4, 45, 4, inner=True)]),
        (1, [glow(GREEN, 8), colour_matrix(LUMINANCE)]),
        (1, [drop_shadow(WHITE, 2, 45, 10)]),
        (1, [drop_shadow((0, 0, 0), 2, 45, 6, inner=True)]),
        (4, None),
        (1, [drop_shadow((0, 0, 0), 2, 45, 10, composite=False)]),
    ]
    tags = [background(WHITE), square, blue, grey, glow_button]
    for i, (char, filters) in enumerate(cells):
        x, y = px(80 * (i % 4)), px(80 * (i // 4))
        depth = 1 + 2 * i
        if i == 12:
            tags.append(place2(depth, 3, matrix(x, y)))
        if filters is None:
            tags.append(place2(depth + 1, char, matrix(x + px(20), y + px(20))))
        else:
            tags.append(place3(depth + 1, char, matrix(x + px(20), y + px(20)), filters=filters,
                               blend=BLEND_MODES["difference"] if i == 12 else None))
    return swf(tags + [show()], px(320), px(320))


# --- timeline actions ----------------------------------------------------------

DO_ACTION, FRAME_LABEL = 12, 43


def actions(*records):
    """DoAction: action records, then the end."""
    return tag(DO_ACTION, b"".join(records) + b"\0")


def action(code, body=b""):
    return bytes([code]) + (struct.pack("<H", len(body)) + body if code >= 0x80 else b"")


def stop():
    return action(0x07)


def play():
    return action(0x06)


def goto_frame(frame):
    """gotoFrame: frames counted from 0."""
    return action(0x81, struct.pack("<H", frame))


def goto_label(label):
    return action(0x8C, label.encode() + b"\0")


def push(*values):
    """Push: strings, integers (type 7) and floats given as ("double", v)."""
    body = b""
    for v in values:
        if isinstance(v, str):
            body += b"\0" + v.encode() + b"\0"
        elif isinstance(v, tuple):
            bits = struct.unpack("<Q", struct.pack("<d", v[1]))[0]
            body += b"\x06" + struct.pack("<II", bits >> 32, bits & 0xFFFFFFFF)
        else:
            body += b"\x07" + struct.pack("<i", v)
    return action(0x96, body)


def goto_frame2(play_on, bias=None):
    """gotoFrame2 of the value on the stack: a frame counted from 1, or a label."""
    flags = (0x01 if play_on else 0) | (0x02 if bias is not None else 0)
    return action(0x9F, bytes([flags]) + (struct.pack("<H", bias) if bias is not None else b""))


def frame_label(name):
    return tag(FRAME_LABEL, name.encode() + b"\0")


# The colours of a sprite's frames: red, green, blue, yellow, cyan.
FRAME_COLOURS = [RED, GREEN, BLUE, (255, 255, 0), (0, 255, 255)]


def coloured_sprite(char, scripts, labels=None, frames=4):
    """A sprite of `frames` frames, frame i showing square i (chars 1 to 5);
    scripts: {frame (from 0): [action records]}; labels: {frame: name}."""
    tags = []
    for i in range(frames):
        if labels and i in labels:
            tags.append(frame_label(labels[i]))
        tags.append(place2(1, 1 + i, matrix()) if i == 0 else place2(1, 1 + i, move=True))
        if i in scripts:
            tags.append(actions(*scripts[i]))
        tags.append(show())
    return define_sprite(char, tags)


def timeline_files():
    """Sprites that stop, play and jump as their frame actions say, each a
    20 x 20 square in a movie of 70 frames (past the renderer's first
    snapshot), side by side at x 0, 20, 40 ..."""
    squares = [rect_shape(1 + i, 0, 0, px(20), px(20), solid(c)) for i, c in enumerate(FRAME_COLOURS)]

    def movie(sprites, frames=70, main_scripts=None):
        tags = [background(WHITE)] + squares + [s for s, _ in sprites]
        for i, (_, char) in enumerate(sprites):
            tags.append(place2(1 + i, char, matrix(px(20 * i), 0)))
        for frame in range(frames):
            if main_scripts and frame in main_scripts:
                tags.append(actions(*main_scripts[frame]))
            tags.append(show())
        return swf(tags, px(20 * len(sprites)), px(20))

    files = {}
    # Frame 1 says stop(): the same frame in every later one. The second
    # sprite says it through an action the renderer does not run before it.
    files["stop.swf"] = movie([(coloured_sprite(10, {0: [stop()]}), 10),
                               (coloured_sprite(11, {0: [action(0x1D), stop()]}), 11)])
    # Frame 3 says gotoAndPlay(1), as a frame number (gotoFrame 0, then
    # play) and through gotoFrame2 with the number 1 pushed: red, green, red ...
    files["goto.swf"] = movie([(coloured_sprite(10, {2: [goto_frame(0), play()]}), 10),
                               (coloured_sprite(11, {2: [push(1), goto_frame2(True)]}), 11)])
    # Frame 2 is labelled "loop"; frame 4 goes there and plays on, by
    # gotoLabel and by gotoFrame2 with the label pushed: red, green, blue,
    # yellow, green, blue, yellow ... The third sprite goes to frame 3 and
    # stops there (gotoFrame2 of the number 3.0, not playing on).
    files["label.swf"] = movie([(coloured_sprite(10, {3: [goto_label("loop"), play()]}, {1: "loop"}), 10),
                                (coloured_sprite(11, {3: [push("Loop"), goto_frame2(True)]}, {1: "loop"}), 11),
                                (coloured_sprite(12, {1: [push(("double", 3.0)), goto_frame2(False)]}), 12)])
    # A jump alone stops where it lands, as gotoAndStop: gotoFrame 0 in
    # frame 3 (red, green, then red on), gotoLabel "back" of frame 2 in
    # frame 4 (red, green, blue, then green on), and gotoFrame 1 in frame 2,
    # a jump to where the sprite stands (red, then green on). In frame 3,
    # play() before gotoFrame 0 does not outlast the jump (red, green, then
    # red on); play() after gotoFrame 0 and stop() does (red, green, red ...).
    files["goto-stop.swf"] = movie([(coloured_sprite(10, {2: [goto_frame(0)]}), 10),
                                    (coloured_sprite(11, {3: [goto_label("back")]}, {1: "back"}), 11),
                                    (coloured_sprite(12, {1: [goto_frame(1)]}), 12),
                                    (coloured_sprite(13, {2: [play(), goto_frame(0)]}), 13),
                                    (coloured_sprite(14, {2: [goto_frame(0), stop(), play()]}), 14)])
    # The main timeline says stop() in its first frame and gotoAndStop(1)
    # in its third: the host still shows each frame it asks for.
    files["main-actions.swf"] = swf([background(WHITE)] + squares +
                                    [place2(1, 1, matrix()), actions(stop()), show(),
                                     place2(1, 2, move=True), show(),
                                     place2(1, 3, move=True), actions(goto_frame(0), stop()), show()],
                                    px(20), px(20))
    # A sprite whose frame 3 goes back to frame 1 holds a sprite placed in
    # its frame 1 that plays on through the jumps: its four colours cycle.
    inner = coloured_sprite(10, {})
    outer = define_sprite(11, [place2(1, 10, matrix()), show(), show(), actions(goto_frame(0), play()), show()])
    files["nested-goto.swf"] = swf([background(WHITE)] + squares + [inner, outer, place2(1, 11, matrix())] +
                                   [show()] * 9, px(20), px(20))
    return files


def hostile_timeline():
    """Jumps past a sprite's end, to a label it does not have, from one
    frame to another and back within one frame, and action records cut
    short, each in a sprite at x 0, 20, 40, 60, 80 of a movie of 6 frames."""
    squares = [rect_shape(1 + i, 0, 0, px(20), px(20), solid(c)) for i, c in enumerate(FRAME_COLOURS)]
    past_end = coloured_sprite(10, {0: [goto_frame(999), stop()]})
    missing = coloured_sprite(11, {1: [goto_label("nowhere"), stop()]})
    ping_pong = coloured_sprite(12, {0: [goto_frame(1), play()], 1: [goto_frame(0), play()]})
    cut = coloured_sprite(13, {1: [bytes([0x81, 0xFF, 0x7F, 0x01])]})
    stack = coloured_sprite(14, {0: [push(("double", float("nan"))), goto_frame2(False), push(-5),
                                     goto_frame2(False, bias=65535)]})
    tags = [background(WHITE)] + squares + [past_end, missing, ping_pong, cut, stack]
    for i, char in enumerate(range(10, 15)):
        tags.append(place2(1 + i, char, matrix(px(20 * i), 0)))
    return swf(tags + [show()] * 6, px(100), px(20))


def filter_bench(out, plain_out):
    """A movie of 100 frames, 640 x 480: 60 squares with gradients moving
    over a gradient ground, each with a filter (shadow, glow, blur, bevel,
    colour matrix or gradient glow, in two passes where they blur) and a
    blend mode; and the same movie without the filters and blends."""
    ground = gradient(0x10, matrix(px(320), 0, sx=px(640) / 32768, sy=px(640) / 32768),
                      [(0, (40, 80, 160)), (255, (230, 200, 90))])
    filters = [drop_shadow((0, 0, 0, 160), 4, 45, 5, passes=2), glow((255, 255, 0), 6, passes=2), blur_filter(4),
               bevel((0, 0, 0), WHITE, 3, 45, 3), colour_matrix(LUMINANCE),
               gradient_filter(4, [(0, (255, 0, 0, 0)), (255, (255, 0, 0, 255))], 6, 0, 0, passes=2)]
    modes = ["normal", "multiply", "screen", "difference", "overlay", "add", "layer"]
    result = []
    for with_effects in (True, False):
        tags = [background(WHITE), rect_shape(1, 0, 0, px(640), px(480), ground)]
        for k, c in enumerate([RED, GREEN, BLUE, (200, 120, 40)]):
            fill = gradient(0x12, matrix(px(20), px(20), sx=px(20) / 16384, sy=px(20) / 16384), [(0, WHITE), (255, c)])
            tags.append(rect_shape(2 + k, 0, 0, px(40), px(40), fill))
        tags.append(place2(1, 1, matrix()))
        for frame in range(100):
            for i in range(60):
                x = px(12 + 64 * (i % 10) + (frame * (1 + i % 3)) % 24)
                y = px(10 + 78 * (i // 10) + (frame * (1 + i % 2)) % 20)
                if frame > 0:
                    tags.append(place2(2 + i, mtx=matrix(x, y), move=True))
                elif with_effects:
                    tags.append(place3(2 + i, 2 + i % 4, matrix(x, y), filters=[filters[i % len(filters)]],
                                       blend=BLEND_MODES[modes[i % len(modes)]]))
                else:
                    tags.append(place2(2 + i, 2 + i % 4, matrix(x, y)))
            tags.append(show())
        result.append(swf(tags, px(640), px(480)))
    open(out, "wb").write(result[0])
    open(plain_out, "wb").write(result[1])


def patch(source, fws_path, cws_path):
    """Sets the header's frame count to the file's ShowFrame tags, and compresses it."""
    data = bytearray(open(source, "rb").read())
    nbits = data[8] >> 3
    at = 8 + (5 + 4 * nbits + 7) // 8 + 2
    pos, frames = at + 2, 0
    while pos + 2 <= len(data):
        head = struct.unpack_from("<H", data, pos)[0]
        code, length = head >> 6, head & 0x3F
        pos += 2
        if length == 0x3F:
            length = struct.unpack_from("<I", data, pos)[0]
            pos += 4
        frames += code == SHOW_FRAME
        pos += length
        if code == END:
            break
    struct.pack_into("<H", data, at, frames)
    open(fws_path, "wb").write(data)
    body = bytes(data[8:])
    open(cws_path, "wb").write(b"CWS" + bytes(data[3:8]) + zlib.compress(body, 9))


def jpeg_segments(data):
    """The marker segments of a JPEG file, without its start and end markers."""
    pos, segments = 2, []
    while pos + 4 <= len(data):
        marker = data[pos + 1]
        if marker == 0xD9:
            break
        length = struct.unpack_from(">H", data, pos + 2)[0]
        end = pos + 2 + length
        if marker == 0xDA:  # the scan runs to the end marker
            end = data.rindex(b"\xff\xd9")
        segments.append((marker, data[pos:end]))
        pos = end
    return segments


def pictures(jpeg_path, png_path, out):
    jpeg, png = open(jpeg_path, "rb").read(), open(png_path, "rb").read()
    segments = jpeg_segments(jpeg)
    tables = b"\xff\xd8" + b"".join(s for m, s in segments if m in (0xDB, 0xC4)) + b"\xff\xd9"
    image = b"\xff\xd8" + b"".join(s for m, s in segments if m not in (0xDB, 0xC4)) + b"\xff\xd9"
    alpha = zlib.compress(bytes(([255] * 8 + [0] * 8) * 16))  # the left half opaque
    tags = [background(WHITE),
            tag(8, tables, long_form=True),
            tag(6, struct.pack("<H", 1) + image, long_form=True),
            tag(21, struct.pack("<H", 2) + b"\xff\xd8\xff\xd9" + jpeg, long_form=True),
            tag(35, struct.pack("<HI", 3, len(jpeg)) + jpeg + alpha, long_form=True),
            tag(21, struct.pack("<H", 4) + png, long_form=True)]
    for i in range(4):
        x = px(20 * i)
        tags.append(shape(11 + i, (x, x + px(16), 0, px(16)), [bitmap_fill(1 + i, matrix(x, 0, sx=20, sy=20))],
                          box(x, 0, x + px(16), px(16))))
        tags.append(place2(1 + i, 11 + i, matrix()))
    tags.append(show())
    open(out, "wb").write(swf(tags, px(80), px(16)))


def text_bench(out):
    latin = ("The quick brown fox jumps over the lazy dog while the frame-source plug-in lays out "
             "every word of this paragraph again. ")
    japanese = "\u65e5\u672c\u8a9e\u306e\u6587\u7ae0\u3092\u6298\u308a\u8fd4\u3057\u3066\u8868\u793a\u3059\u308b\u3002"
    tags = [background(WHITE), font(1, "Squares", [(ord("A"), square_glyph(820))]),
            tag(DEFINE_FONT2, struct.pack("<HBBB", 2, 0, 1, 5) + b"_sans" + b"\0\0", long_form=True),
            tag(DEFINE_FONT2, struct.pack("<HBBB", 3, 0, 1, 6) + b"_serif" + b"\0\0", long_form=True)]
    fields = []
    for i in range(30):
        y = 10 + (i % 10) * 46
        body = (latin * 2)[i:] if i % 3 == 0 else (japanese * 3)[i % 7:] if i % 3 == 1 else (
            '<p align="center"><font color="#2040C0" size="14">' + latin[:60] + '</font><b>bold</b> <i>' +
            japanese[:8] + '</i></p><p align="right">' + latin[i:i + 40] + '</p>')
        fields.append(edit_text(10 + i, (px(10), px(630), px(y), px(y + 44)), body, font_id=2 + i % 2,
                                height=px(13), colour=(20, 20, 20), border=i % 4 == 0, html=i % 3 == 2, wrap=True,
                                layout=(i % 3, px(4), px(4), px(10), px(1))))
    tags += fields
    tags.append(text(50, (0, px(640), 0, px(480)),
                     [(1, (200, 30, 30), px(20), px(470), px(12), [(0, px(14))] * 40)]))
    tags.append(place2(100, 50, matrix()))
    for frame in range(100):
        for slot in range(10):
            field = 10 + (frame + slot * 7) % 30
            tags.append(place2(1 + slot, field, matrix(0, px(1 + frame % 5))) if frame == 0 else
                        place2(1 + slot, field, matrix(0, px(1 + frame % 5)), move=True))
        tags.append(show())
    open(out, "wb").write(swf(tags, px(640), px(480)))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "filter-bench":
        filter_bench(sys.argv[2], sys.argv[3])
        sys.exit(0)
    if len(sys.argv) == 3 and sys.argv[1] == "text-bench":
        text_bench(sys.argv[2])
        sys.exit(0)
    if len(sys.argv) == 5 and sys.argv[1] == "patch":
        patch(sys.argv[2], sys.argv[3], sys.argv[4])
        sys.exit(0)
    if len(sys.argv) == 5 and sys.argv[1] == "pictures":
        pictures(sys.argv[2], sys.argv[3], sys.argv[4])
        sys.exit(0)
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    OUT = sys.argv[1]
    os.makedirs(OUT, exist_ok=True)
    for name, data in {**header_files(), **drawing_files(), **content_files(), **compose_files(),
                       **timeline_files(), "hostile-timeline.swf": hostile_timeline()}.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
