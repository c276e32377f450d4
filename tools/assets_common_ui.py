"""Fixtures of the shared helpers' tests: PNG images in every colour type the
skin loader meets, bitmaps for the region builders and the skinned buttons."""

import functools
import struct
import zlib

import artkit
from assetreg import asset

# The PNG fixtures share one 13 x 11 picture (odd sizes reach every
# interlace pass) of twelve RGBA colours: pixel (x, y) takes
# PALETTE[(3 * x + 5 * y) % 12]. The tests know the same rule.
W, H = 13, 11
PALETTE = [
    (255, 0, 0, 255), (0, 255, 0, 128), (0, 0, 255, 0), (255, 255, 255, 255),
    (0, 0, 0, 255), (255, 0, 255, 255), (26, 184, 242, 255), (26, 184, 242, 64),
    (51, 56, 64, 255), (128, 128, 128, 1), (255, 255, 0, 200), (10, 20, 30, 254),
]


def _index(x, y):
    return (3 * x + 5 * y) % 12


def _rgba():
    return b"".join(bytes(PALETTE[_index(x, y)]) for y in range(H) for x in range(W))


def _write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def _png(mode, interlace=False):
    return artkit.png_bytes(W, H, _rgba(), mode, interlace=interlace)


def _png_raw(depth, colour_type, rows, extra=()):
    """A plain PNG of already packed rows (no interlace)."""
    ihdr = struct.pack(">IIBBBBB", W, H, depth, colour_type, 0, 0, 0)
    out = b"\x89PNG\r\n\x1a\n" + artkit._chunk(b"IHDR", ihdr)
    for kind, data in extra:
        out += artkit._chunk(kind, data)
    payload = b"".join(b"\0" + r for r in rows)
    return out + artkit._chunk(b"IDAT", zlib.compress(payload, 9)) + artkit._chunk(b"IEND", b"")


def _write_simple(mode, interlace, path):
    _write(path, _png(mode, interlace))


# Registered through partials of module-level functions: the generator hands
# them to worker processes.
def _simple(name, mode, interlace=False):
    asset("fixtures/common_ui/" + name)(functools.partial(_write_simple, mode, interlace))


_simple("rgba8.png", "RGBA")
_simple("rgba8_interlaced.png", "RGBA", interlace=True)
_simple("palette.png", "PALETTE")
_simple("palette_trns.png", "PALETTE_TRNS")
_simple("palette_trns_interlaced.png", "PALETTE_TRNS", interlace=True)
_simple("rgb8.png", "RGB")
_simple("rgb8_trns.png", "RGB_TRNS")   # magenta is the transparent key
_simple("grey.png", "GRAY")
_simple("grey_alpha.png", "GRAYA")
_simple("grey16.png", "GRAY16")
_simple("rgba16.png", "RGBA16")


@asset("fixtures/common_ui/palette4_trns.png")
def palette4_trns(path):
    # 4-bit palette with a transparency chunk: expands to the same RGBA.
    rows = []
    for y in range(H):
        idx = [_index(x, y) for x in range(W)] + [0]
        rows.append(bytes((idx[i] << 4) | idx[i + 1] for i in range(0, W, 2)))
    plte = b"".join(bytes(c[:3]) for c in PALETTE)
    trns = bytes(c[3] for c in PALETTE)
    _write(path, _png_raw(4, 3, rows, [(b"PLTE", plte), (b"tRNS", trns)]))


@asset("fixtures/common_ui/grey_alpha16.png")
def grey_alpha16(path):
    # 32 bits per pixel but not RGBA: two 16-bit channels.
    rows = []
    for y in range(H):
        row = bytearray()
        for x in range(W):
            c = PALETTE[_index(x, y)]
            row += struct.pack(">HH", c[0] * 257, c[3] * 257)
        rows.append(bytes(row))
    _write(path, _png_raw(16, 4, rows))


@asset("fixtures/common_ui/truncated.png")
def truncated(path):
    data = _png("RGBA")
    _write(path, data[:len(data) // 2])


@asset("fixtures/common_ui/bad_crc.png")
def bad_crc(path):
    data = bytearray(_png("RGBA"))
    at = data.index(b"IDAT")
    length = struct.unpack(">I", data[at - 4:at])[0]
    data[at + 4 + length] ^= 0x5A   # first byte of the IDAT checksum
    _write(path, bytes(data))


@asset("fixtures/common_ui/not_png.png")
def not_png(path):
    _write(path, b"BM this is a text file under a skin name, not a PNG image\r\n")


@asset("fixtures/common_ui/empty.png")
def empty(path):
    _write(path, b"")


# Bitmaps -------------------------------------------------------------------

def _mask_canvas(w, h, radius):
    c = artkit.Canvas(w, h)
    c.rounded_rect(0, 0, w, h, radius, artkit.METAL_DARK)
    # Hard edges: a mask pixel is window area or not.
    for p in c.px:
        if p[3] >= 0.5:
            p[:] = list(artkit.METAL_DARK) + [1.0]
        else:
            p[:] = [0.0, 0.0, 0.0, 0.0]
    return c


def _write_bmp8(path, canvas):
    """8-bit palette BMP; transparent pixels become white."""
    colours = []
    index = {}
    rows = []
    pad = (4 - canvas.w % 4) % 4
    for y in range(canvas.h - 1, -1, -1):
        row = bytearray()
        for x in range(canvas.w):
            p = canvas.get(x, y)
            rgb = (255, 255, 255) if p[3] < 0.5 else tuple(int(round(artkit.clamp01(v) * 255)) for v in p[:3])
            if rgb not in index:
                index[rgb] = len(colours)
                colours.append(rgb)
            row.append(index[rgb])
        rows.append(bytes(row) + b"\0" * pad)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in colours)
    bits = b"".join(rows)
    offset = 14 + 40 + len(table)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(bits), 0, 0, offset))
        f.write(struct.pack("<IiiHHIIiiII", 40, canvas.w, canvas.h, 1, 8, 0, len(bits), 2835, 2835,
                            len(colours), 0))
        f.write(table + bits)


@asset("fixtures/common_ui/region24.bmp")
def region24(path):
    c = _mask_canvas(37, 23, 9)
    c.circle(18, 11, 5, (1.0, 1.0, 1.0))       # a white hole
    c.write_bmp(path)


@asset("fixtures/common_ui/region8.bmp")
def region8(path):
    c = _mask_canvas(37, 23, 9)
    c.line(4, 11, 33, 11, 2, artkit.ACCENT)
    _write_bmp8(path, c)


# Skinned button pictures: one state each, 48 x 24, brushed metal with the
# accent growing from normal to pressed; the disabled one is flat and dim.
BW, BH = 48, 24


def _button(state):
    c = artkit.Canvas(BW, BH)
    if state == "disabled":
        c.rounded_rect(0, 0, BW, BH, 7, artkit.mix(artkit.METAL_DARK, artkit.METAL_MID, 0.4))
        return c
    base = {"normal": artkit.METAL_MID, "hover": artkit.mix(artkit.METAL_MID, artkit.ACCENT, 0.55),
            "pressed": artkit.ACCENT_DEEP}[state]
    c.rounded_rect(0, 0, BW, BH, 7, lambda x, y: artkit.mix(base, artkit.METAL_DARK, y / BH * 0.5))
    c.ring_rect(0.5, 0.5, BW - 0.5, BH - 0.5, 7, 1.2, artkit.ACCENT, 0.9 if state != "normal" else 0.35)
    return c


def _button_bmp(state, path):
    # Opaque everywhere: the mask cuts the corners, not the picture.
    bg = artkit.Canvas(BW, BH, (0.10, 0.11, 0.13, 1.0))
    bg.paste(_button(state), 0, 0)
    bg.write_bmp(path)


def _button_png(state, path):
    _button(state).write_png(path)


for _state in ("normal", "hover", "pressed", "disabled"):
    asset("fixtures/common_ui/button_%s.bmp" % _state)(functools.partial(_button_bmp, _state))
    asset("fixtures/common_ui/button_%s.png" % _state)(functools.partial(_button_png, _state))


@asset("fixtures/common_ui/button_mask.bmp")
def button_mask(path):
    _mask_canvas(BW, BH, 7).write_bmp(path)
