"""Small deterministic drawing kit for the product's art (standard library only).

One look for every picture: dark brushed metal, one accent colour, soft
gradients, rounded shapes with anti-aliased alpha edges. Pictures are RGBA
canvases of floats in 0..1, written as PNG (RGBA, RGB or palette), BMP
(24-bit) or turned into WAV sounds by the sound helpers below. The parts
of the tool windows' skinned frame are drawn here too, for every tool.
"""

import functools
import math
import random
import struct
import zlib

# Theme
METAL_DARK = (0.10, 0.11, 0.13)
METAL_MID = (0.20, 0.22, 0.25)
METAL_LIGHT = (0.42, 0.45, 0.50)
ACCENT = (0.10, 0.72, 0.95)        # the one accent colour: a cold cyan
ACCENT_DEEP = (0.02, 0.38, 0.60)
TEXT = (0.94, 0.95, 0.97)
WHITE = (1.0, 1.0, 1.0)
MAGENTA = (1.0, 0.0, 1.0)
SHADOW = (0.0, 0.0, 0.0)
DIM = (0.32, 0.35, 0.39)
KEY_WHITE = WHITE
KEY_MAGENTA = MAGENTA
BACKDROP = (0.06, 0.065, 0.075)   # what partial edge pixels of keyed bitmaps are composed over


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


def smoothstep(e0, e1, x):
    t = clamp01((x - e0) / (e1 - e0))
    return t * t * (3 - 2 * t)


class Canvas:
    """RGBA picture, row 0 at the top."""

    def __init__(self, w, h, fill=(0.0, 0.0, 0.0, 0.0)):
        self.w, self.h = w, h
        self.px = [list(fill) for _ in range(w * h)]

    def get(self, x, y):
        return self.px[y * self.w + x]

    def blend(self, x, y, rgb, a):
        """Source-over of colour rgb with coverage/alpha a onto pixel (x, y)."""
        if a <= 0.0 or x < 0 or y < 0 or x >= self.w or y >= self.h:
            return
        p = self.px[y * self.w + x]
        da = p[3]
        oa = a + da * (1.0 - a)
        if oa <= 0.0:
            return
        for i in range(3):
            p[i] = (rgb[i] * a + p[i] * da * (1.0 - a)) / oa
        p[3] = oa

    def set(self, x, y, rgba):
        self.px[y * self.w + x] = list(rgba)

    # shapes ------------------------------------------------------------

    def shade(self, x0, y0, x1, y1, fn):
        """Apply fn(x, y) -> (rgb, alpha) or None over a box, pixel centres."""
        for y in range(max(0, int(y0)), min(self.h, int(math.ceil(y1)))):
            for x in range(max(0, int(x0)), min(self.w, int(math.ceil(x1)))):
                r = fn(x + 0.5, y + 0.5)
                if r is not None:
                    self.blend(x, y, r[0], r[1])

    def rounded_rect(self, x0, y0, x1, y1, radius, paint, alpha=1.0):
        """Filled rounded rectangle with an anti-aliased edge.

        paint is a colour or a function (x, y) -> colour.
        """
        def fn(x, y):
            cov = rounded_rect_coverage(x, y, x0, y0, x1, y1, radius)
            if cov <= 0.0:
                return None
            c = paint(x, y) if callable(paint) else paint
            return c, cov * alpha
        self.shade(x0 - 1, y0 - 1, x1 + 1, y1 + 1, fn)

    def ring_rect(self, x0, y0, x1, y1, radius, width, colour, alpha=1.0):
        """Outline of a rounded rectangle, width pixels wide, inside the box."""
        def fn(x, y):
            outer = rounded_rect_coverage(x, y, x0, y0, x1, y1, radius)
            inner = rounded_rect_coverage(x, y, x0 + width, y0 + width, x1 - width, y1 - width,
                                          max(0.0, radius - width))
            cov = outer - inner
            if cov <= 0.0:
                return None
            return colour, cov * alpha
        self.shade(x0 - 1, y0 - 1, x1 + 1, y1 + 1, fn)

    def circle(self, cx, cy, r, paint, alpha=1.0):
        def fn(x, y):
            d = math.hypot(x - cx, y - cy)
            cov = clamp01(r - d + 0.5)
            if cov <= 0.0:
                return None
            c = paint(x, y) if callable(paint) else paint
            return c, cov * alpha
        self.shade(cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1, fn)

    def ring(self, cx, cy, r, width, colour, alpha=1.0):
        def fn(x, y):
            d = math.hypot(x - cx, y - cy)
            cov = clamp01(r - d + 0.5) - clamp01(r - width - d + 0.5)
            if cov <= 0.0:
                return None
            return colour, cov * alpha
        self.shade(cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1, fn)

    def line(self, xa, ya, xb, yb, width, colour, alpha=1.0):
        """Thick anti-aliased segment with round ends."""
        half = width / 2.0
        dx, dy = xb - xa, yb - ya
        ll = dx * dx + dy * dy

        def fn(x, y):
            t = 0.0 if ll == 0 else clamp01(((x - xa) * dx + (y - ya) * dy) / ll)
            d = math.hypot(x - (xa + t * dx), y - (ya + t * dy))
            cov = clamp01(half - d + 0.5)
            if cov <= 0.0:
                return None
            return colour, cov * alpha
        self.shade(min(xa, xb) - half - 1, min(ya, yb) - half - 1,
                   max(xa, xb) + half + 1, max(ya, yb) + half + 1, fn)

    def polygon(self, pts, colour, alpha=1.0, samples=4):
        """Filled polygon, anti-aliased by supersampling."""
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        offs = [(i + 0.5) / samples - 0.5 for i in range(samples)]

        def fn(x, y):
            hit = 0
            for oy in offs:
                for ox in offs:
                    if point_in_polygon(x + ox, y + oy, pts):
                        hit += 1
            if hit == 0:
                return None
            return colour, alpha * hit / float(samples * samples)
        self.shade(min(xs) - 1, min(ys) - 1, max(xs) + 1, max(ys) + 1, fn)

    def text(self, s, x, y, size, colour, alpha=1.0, weight=None, align="left"):
        """Text drawn as strokes of the built-in glyph set; (x, y) is the top left
        (or the top centre / top right for align centre / right)."""
        w = text_width(s, size)
        if align == "center":
            x -= w / 2.0
        elif align == "right":
            x -= w
        stroke = weight if weight is not None else max(1.0, size / 7.0)
        cx = x
        for ch in s:
            g = GLYPHS.get(ch.upper(), GLYPHS["?"])
            for seg in g:
                for (ax, ay), (bx, by) in zip(seg, seg[1:]):
                    self.line(cx + ax * size * 0.6, y + ay * size,
                              cx + bx * size * 0.6, y + by * size, stroke, colour, alpha)
            cx += size * 0.6 + size * 0.22

    # whole-picture fills ------------------------------------------------

    def brushed_metal(self, seed, base=METAL_MID, dark=METAL_DARK, vertical=True, alpha_fn=None):
        """Dark brushed metal: a vertical gradient with fine horizontal grain."""
        rnd = random.Random(seed)
        grain = [rnd.uniform(-1.0, 1.0) for _ in range(self.h + 7)]
        for y in range(self.h):
            t = y / max(1, self.h - 1)
            c = mix(base, dark, t if vertical else 0.5)
            g = (grain[y] * 0.5 + grain[y + 3] * 0.3 + grain[y + 6] * 0.2) * 0.025
            for x in range(self.w):
                a = 1.0 if alpha_fn is None else alpha_fn(x + 0.5, y + 0.5)
                sheen = 0.03 * math.sin((x / max(1, self.w)) * math.pi)
                self.px[y * self.w + x] = [clamp01(c[0] + g + sheen), clamp01(c[1] + g + sheen),
                                           clamp01(c[2] + g + sheen), a]

    def fill(self, rgba):
        for i in range(len(self.px)):
            self.px[i] = list(rgba)

    def paste(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                p = other.get(x, y)
                self.blend(ox + x, oy + y, p[:3], p[3])

    # output --------------------------------------------------------------

    def bytes_rgba(self):
        out = bytearray()
        for p in self.px:
            out += bytes(int(round(clamp01(v) * 255)) for v in p)
        return bytes(out)

    def write_png(self, path, mode="RGBA"):
        write_png(path, self.w, self.h, self.bytes_rgba(), mode)

    def write_bmp(self, path, key=None):
        """24-bit bottom-up BMP; transparent pixels become the key colour
        (white when no key is given), partial alpha is composed over it."""
        bg = key if key is not None else WHITE
        rows = []
        pad = (4 - (self.w * 3) % 4) % 4
        for y in range(self.h - 1, -1, -1):
            row = bytearray()
            for x in range(self.w):
                p = self.get(x, y)
                a = p[3]
                if a < 0.5 / 255:
                    c = bg
                else:
                    c = mix(bg, p[:3], a) if key is None else p[:3]
                row += bytes((int(round(clamp01(c[2]) * 255)), int(round(clamp01(c[1]) * 255)),
                              int(round(clamp01(c[0]) * 255))))
            row += b"\0" * pad
            rows.append(bytes(row))
        write_bmp24(path, self.w, self.h, b"".join(rows))


def rounded_rect_coverage(x, y, x0, y0, x1, y1, r):
    """Approximate pixel coverage of a rounded rectangle by its signed distance."""
    r = max(0.0, min(r, (x1 - x0) / 2.0, (y1 - y0) / 2.0))
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    dx, dy = x - cx, y - cy
    if r > 0:
        d = math.hypot(dx, dy) - r
    else:
        d = max(abs(dx), abs(dy))
    if x0 + r <= x <= x1 - r or y0 + r <= y <= y1 - r:
        # straight edges: distance to the nearest side
        d = max(x0 - x, x - x1, y0 - y, y - y1)
    return clamp01(0.5 - d)


def point_in_polygon(x, y, pts):
    inside = False
    n = len(pts)
    j = n - 1
    for i in range(n):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


# PNG / BMP / WAV writers ---------------------------------------------------

def _chunk(kind, data):
    c = struct.pack(">I", len(data)) + kind + data
    return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_bytes(w, h, rgba, mode="RGBA", bit_depth=8, interlace=False, extra_chunks=()):
    """Encode RGBA bytes as PNG. mode: RGBA, RGB, GRAY, GRAYA, PALETTE, PALETTE_TRNS,
    RGB_TRNS, GRAY16, RGBA16."""
    if mode in ("PALETTE", "PALETTE_TRNS"):
        palette = []
        index = {}
        raw_rows = []
        for y in range(h):
            row = bytearray()
            for x in range(w):
                o = (y * w + x) * 4
                key = rgba[o:o + 4] if mode == "PALETTE_TRNS" else rgba[o:o + 3] + b"\xff"
                if key not in index:
                    index[key] = len(palette)
                    palette.append(key)
                row.append(index[key])
            raw_rows.append(bytes(row))
        if len(palette) > 256:
            raise ValueError("too many colours for a palette image")
        ihdr = struct.pack(">IIBBBBB", w, h, 8, 3, 0, 0, 1 if interlace else 0)
        chunks = [_chunk(b"IHDR", ihdr), _chunk(b"PLTE", b"".join(p[:3] for p in palette))]
        if mode == "PALETTE_TRNS":
            chunks.append(_chunk(b"tRNS", bytes(p[3] for p in palette)))
        return _finish(chunks, raw_rows, 1, w, h, interlace, extra_chunks)
    conv = {
        "RGBA": (6, 4, lambda p: p),
        "RGB": (2, 3, lambda p: p[:3]),
        "RGB_TRNS": (2, 3, lambda p: p[:3]),
        "GRAY": (0, 1, lambda p: bytes((p[0],))),
        "GRAYA": (4, 2, lambda p: bytes((p[0], p[3]))),
        "GRAY16": (0, 2, lambda p: bytes((p[0], p[0]))),
        "RGBA16": (6, 8, lambda p: bytes(b for v in p for b in (v, v))),
    }
    ctype, bpp, f = conv[mode]
    depth = 16 if mode in ("GRAY16", "RGBA16") else 8
    raw_rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            o = (y * w + x) * 4
            row += f(rgba[o:o + 4])
        raw_rows.append(bytes(row))
    ihdr = struct.pack(">IIBBBBB", w, h, depth, ctype, 0, 0, 1 if interlace else 0)
    chunks = [_chunk(b"IHDR", ihdr)]
    if mode == "RGB_TRNS":
        chunks.append(_chunk(b"tRNS", struct.pack(">HHH", 255, 0, 255)))
    return _finish(chunks, raw_rows, bpp, w, h, interlace, extra_chunks)


def _finish(chunks, raw_rows, bpp, w, h, interlace, extra_chunks):
    if interlace:
        data = bytearray()
        passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
        for x0, y0, dx, dy in passes:
            if x0 >= w or y0 >= h:
                continue
            for y in range(y0, h, dy):
                row = raw_rows[y]
                data.append(0)
                for x in range(x0, w, dx):
                    data += row[x * bpp:(x + 1) * bpp]
        payload = bytes(data)
    else:
        payload = b"".join(b"\0" + r for r in raw_rows)
    out = b"\x89PNG\r\n\x1a\n" + b"".join(chunks)
    for kind, data in extra_chunks:
        out += _chunk(kind, data)
    out += _chunk(b"IDAT", zlib.compress(payload, 9)) + _chunk(b"IEND", b"")
    return out


def write_png(path, w, h, rgba, mode="RGBA", **kw):
    with open(path, "wb") as f:
        f.write(png_bytes(w, h, rgba, mode, **kw))


def write_bmp24(path, w, h, bottom_up_rows):
    header_size = 14 + 40
    size = header_size + len(bottom_up_rows)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", size, 0, 0, header_size))
        f.write(struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(bottom_up_rows), 2835, 2835, 0, 0))
        f.write(bottom_up_rows)


def keyed_rows(c, key):
    """Bottom-up 24-bit rows: alpha below one half is the key colour, the rest
    is composed over a dark backdrop (so edges never fade towards the key)."""
    rows = []
    pad = (4 - (c.w * 3) % 4) % 4
    for y in range(c.h - 1, -1, -1):
        row = bytearray()
        for x in range(c.w):
            p = c.get(x, y)
            if p[3] < 0.5:
                col = key
            else:
                col = mix(BACKDROP, p[:3], p[3])
                # never the key itself
                if all(v > 0.996 for v in col) and key == KEY_WHITE:
                    col = (0.98, 0.98, 0.98)
            row += bytes((int(round(clamp01(col[2]) * 255)), int(round(clamp01(col[1]) * 255)),
                          int(round(clamp01(col[0]) * 255))))
        row += b"\0" * pad
        rows.append(bytes(row))
    return b"".join(rows)


def write_keyed_bmp(c, path, key):
    write_bmp24(path, c.w, c.h, keyed_rows(c, key))


def write_opaque_bmp(c, path):
    write_keyed_bmp(c, path, BACKDROP)


def write_ico(path, canvases):
    """Icon file of 32-bit images (BGRA, bottom-up, with an AND mask)."""
    images = []
    for c in canvases:
        xor = bytearray()
        for y in range(c.h - 1, -1, -1):
            for x in range(c.w):
                p = c.get(x, y)
                xor += bytes((int(round(clamp01(p[2]) * 255)), int(round(clamp01(p[1]) * 255)),
                              int(round(clamp01(p[0]) * 255)), int(round(clamp01(p[3]) * 255))))
        mask_stride = ((c.w + 31) // 32) * 4
        mask = bytearray()
        for y in range(c.h - 1, -1, -1):
            bits = bytearray(mask_stride)
            for x in range(c.w):
                if c.get(x, y)[3] < 0.5:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bits
        header = struct.pack("<IiiHHIIiiII", 40, c.w, c.h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        images.append(header + bytes(xor) + bytes(mask))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for c, data in zip(canvases, images):
        out += struct.pack("<BBBBHHII", c.w % 256, c.h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


def write_wav(path, samples, rate=22050):
    """16-bit mono PCM from floats in -1..1."""
    data = b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32000)) for s in samples)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16))
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def chime(freqs, length=0.18, rate=22050, decay=18.0, volume=0.35):
    """A short soft chime of a few partials, for hover sounds."""
    n = int(length * rate)
    out = []
    for i in range(n):
        t = i / rate
        env = math.exp(-decay * t) * min(1.0, t * 400.0)
        s = sum(math.sin(2 * math.pi * f * t) / (k + 1) for k, f in enumerate(freqs))
        out.append(volume * env * s / len(freqs))
    return out



def glow_ring(c, cx, cy, r, spread, colour, alpha):
    """A soft halo just outside radius r."""
    def fn(x, y):
        d = math.hypot(x - cx, y - cy) - r
        if d < -2.0 or d > spread:
            return None
        a = alpha * (1.0 - clamp01(d / spread)) ** 2 * clamp01((d + 2.0) / 2.0)
        return (colour, a) if a > 0.002 else None
    c.shade(cx - r - spread, cy - r - spread, cx + r + spread, cy + r + spread, fn)


# The tool windows' skinned frame --------------------------------------------
# A head, a one-row body the window stretches down and a tail, 532 pixels
# wide, cut to a window region by their white key; the body shows between
# columns 21 and 503. Painters take pixel coordinates (x, y).

FRAME_W = 532
FRAME_HEAD_H = 113
FRAME_TAIL_H = 91
FRAME_EDGE_L, FRAME_EDGE_R = 21, 503
FRAME_CORNER = 26.0
GLASS = (0.035, 0.045, 0.06)      # a display's dark glass
VENT = (0.03, 0.035, 0.045)


def frame_column(x, bevel, inside):
    """One column of a body: dark metal outside the edges, two lit columns at
    the left edge (bevel: how fast they dim), two shaded ones at the right,
    inside(x) between."""
    if x < FRAME_EDGE_L or x >= FRAME_EDGE_R:
        return METAL_DARK
    if x < FRAME_EDGE_L + 2:
        return mix(METAL_LIGHT, METAL_MID, bevel * (x - FRAME_EDGE_L))
    if x >= FRAME_EDGE_R - 2:
        return mix(METAL_DARK, SHADOW, 0.35)
    return inside(x)


def recessed_field_column(x, field_l, field_r, field, metal):
    """A field between columns field_l and field_r sunk into metal(x): shaded
    on its left, lit on its right."""
    if field_l <= x < field_r:
        return field
    if x == field_l - 1:
        return mix(field, SHADOW, 0.5)
    if x == field_l - 2:
        return mix(METAL_MID, SHADOW, 0.25)
    if x == field_r:
        return mix(METAL_MID, METAL_LIGHT, 0.55)
    if x == field_r + 1:
        return mix(METAL_MID, ACCENT_DEEP, 0.35)
    return metal(x)


def body_strip(colour):
    """The body: one opaque row of colour(x)."""
    c = Canvas(FRAME_W, 1)
    for x in range(FRAME_W):
        col = colour(x)
        c.set(x, 0, (col[0], col[1], col[2], 1.0))
    return c


def frame_outline(top, bottom, round_top):
    """Coverage of the frame's shape between rows top and bottom: rounded
    corners at the top (head) or the bottom (tail), straight where it meets
    the body."""
    def alpha(x, y):
        y0 = top if round_top else top - FRAME_CORNER * 2
        y1 = bottom + FRAME_CORNER * 2 if round_top else bottom
        return rounded_rect_coverage(x, y, FRAME_EDGE_L, y0, FRAME_EDGE_R, y1, FRAME_CORNER)
    return alpha


def fill_shape(c, alpha, paint):
    """Every pixel the shape covers (alpha at its centre) becomes paint(x, y)
    with that coverage."""
    for y in range(c.h):
        for x in range(c.w):
            a = alpha(x + 0.5, y + 0.5)
            if a > 0.0:
                c.set(x, y, list(paint(x, y)) + [a])


def head_metal(column, rim=0.25, fade=0.55, wave=(1.7, 0.05), centre=0.5):
    """Paint of a head: lit metal along the top fading into column(x) by
    fade of its height, with a fine wavy grain; centre 0.5 samples the
    gradient and grain at pixel centres, 0.0 at their corners."""
    def paint(x, y):
        px, py = x + centre, y + centre
        top = mix(mix(METAL_MID, METAL_LIGHT, rim), column(x), smoothstep(0.0, fade, py / float(FRAME_HEAD_H)))
        grain = 0.010 * math.sin(py * wave[0] + math.sin(px * wave[1]) * 3.0)
        return [clamp01(v + grain) for v in top]
    return paint


def frame_head(paint):
    """The head's metal with its lit top rim; the tool draws the rest over it."""
    c = Canvas(FRAME_W, FRAME_HEAD_H)
    fill_shape(c, frame_outline(4.0, FRAME_HEAD_H, True), paint)
    c.ring_rect(FRAME_EDGE_L, 4.0, FRAME_EDGE_R, FRAME_HEAD_H + FRAME_CORNER * 2, FRAME_CORNER, 1.6,
                METAL_LIGHT, 0.85)
    return c


def frame_tail(paint):
    """The tail's metal, paint(x, y) inside its rounded bottom corners."""
    c = Canvas(FRAME_W, FRAME_TAIL_H)
    fill_shape(c, frame_outline(0.0, FRAME_TAIL_H - 4.0, False), paint)
    return c


def display_glass(c, x0, y0, x1, y1, inside):
    """A recessed display in a light bezel; inside(c) draws on its glass
    before the glint along its top."""
    c.rounded_rect(x0 - 1, y0 - 1, x1 + 1, y1 + 1, 9.0, mix(METAL_LIGHT, METAL_MID, 0.4), 0.9)
    c.rounded_rect(x0, y0, x1, y1, 8.0, GLASS)
    inside(c)
    c.rounded_rect(x0 + 4, y0 + 2, x1 - 4, y0 + 9, 4.0, TEXT, 0.05)


def display_grid(c, x0, y0, x1, y1):
    """A scope's faint grid: a column every 24 pixels and three rows."""
    for gx in range(int(x0) + 18, int(x1), 24):
        c.line(gx, y0 + 4, gx, y1 - 4, 1.0, ACCENT_DEEP, 0.22)
    for gy in (y0 + 12, (y0 + y1) / 2.0, y1 - 12):
        c.line(x0 + 6, gy, x1 - 6, gy, 1.0, ACCENT_DEEP, 0.22)


def title_band(c, y=74.0):
    """The separator above the band the window writes its title into."""
    c.line(FRAME_EDGE_L + 14, y, FRAME_EDGE_R - 14, y, 1.0, SHADOW, 0.45)
    c.line(FRAME_EDGE_L + 14, y + 1.0, FRAME_EDGE_R - 14, y + 1.0, 1.0, METAL_LIGHT, 0.25)


def field_opening(c, field_l, field_r, paint, top=104.0, radius=6.0, inset=6):
    """Where a sunk field begins at the bottom of the head: rounded top
    corners and a cyan line along its top."""
    c.rounded_rect(field_l - 2, top, field_r + 2, FRAME_HEAD_H + 20, radius, mix(METAL_MID, SHADOW, 0.25))
    c.rounded_rect(field_l, top + 1.0, field_r, FRAME_HEAD_H + 20, radius - 1.0, paint)
    c.line(field_l + inset, top + 2.0, field_r - inset, top + 2.0, 1.0, ACCENT, 0.35)


def field_closing(c, field_l, field_r, paint, bottom=6.0, radius=6.0, rim=0.35):
    """Where a sunk field ends at the top of the tail: rounded bottom corners
    under a lit rim."""
    c.rounded_rect(field_l - 2, -20.0, field_r + 2, bottom, radius, mix(METAL_MID, METAL_LIGHT, rim))
    c.rounded_rect(field_l, -20.0, field_r, bottom - 2.0, radius - 1.0, paint)


def tail_band(c, y, alpha=0.55):
    """A cyan line across the tail with its shadow under it."""
    c.line(FRAME_EDGE_L + 24, y, FRAME_EDGE_R - 24, y, 1.2, ACCENT, alpha)
    c.line(FRAME_EDGE_L + 24, y + 1.0, FRAME_EDGE_R - 24, y + 1.0, 1.0, SHADOW, 0.35)


def vents(c, count, left, step, top, bottom, width=8):
    """A row of vent slots."""
    for i in range(count):
        x = left + i * step
        c.rounded_rect(x, top, x + width, bottom, 3.0, VENT)


def status_light(c, y, colour, ring):
    """The light near the tail's right end."""
    c.circle(FRAME_EDGE_R - 46, y, 3.2, colour, 0.9)
    c.ring(FRAME_EDGE_R - 46, y, 6.0, 1.2, ring, 0.8)


def write_keyed_picture(picture, path):
    write_keyed_bmp(picture(), path, KEY_WHITE)


def write_opaque_picture(picture, path):
    write_opaque_bmp(picture(), path)


def frame_bitmaps(head, body, tail, prefix="frame_"):
    """(file name, writer) of the three frame bitmaps of the pictures that
    head(), body() and tail() return."""
    return [(prefix + "head.bmp", functools.partial(write_keyed_picture, head)),
            (prefix + "body.bmp", functools.partial(write_opaque_picture, body)),
            (prefix + "tail.bmp", functools.partial(write_keyed_picture, tail))]


def head_patch(head, x0, y0, w, h):
    """The head's pixels of a block, opaque over the backdrop."""
    c = Canvas(w, h)
    for y in range(h):
        for x in range(w):
            p = head.get(x0 + x, y0 + y)
            col = mix(BACKDROP, p[:3], p[3])
            c.set(x, y, [col[0], col[1], col[2], 1.0])
    return c


def frame_button(head, kind, state, path, pressed_ink=mix(TEXT, DIM, 0.3)):
    """A 16 x 16 round frame button over the head() pixels at its place:
    kind "min" at (441, 80) with a bar, "hide" or "close" at (460, 80) with
    a cross."""
    c = head_patch(head(), 441 if kind == "min" else 460, 80, 16, 16)
    hover = state == "hover"
    pressed = state == "pressed"
    c.circle(8.0, 8.6, 7.4, SHADOW, 0.45)
    c.circle(8.0, 8.0, 7.0, METAL_DARK if pressed else mix(METAL_MID, METAL_DARK, 0.5))
    c.ring(8.0, 8.0, 7.0, 1.1, ACCENT if hover else METAL_LIGHT, 0.95 if hover else 0.8)
    ink = ACCENT if hover else (pressed_ink if pressed else TEXT)
    o = 0.6 if pressed else 0.0
    if kind == "min":
        c.line(4.8 + o, 10.0 + o, 11.2 + o, 10.0 + o, 1.7, ink)
    else:
        c.line(5.2 + o, 5.2 + o, 10.8 + o, 10.8 + o, 1.6, ink)
        c.line(10.8 + o, 5.2 + o, 5.2 + o, 10.8 + o, 1.6, ink)
    write_opaque_bmp(c, path)


def frame_buttons(head, kinds=("hide", "min"), **style):
    """(file name, writer) of the frame buttons' normal, hover and pressed
    bitmaps: kind_state.bmp."""
    return [("%s_%s.bmp" % (kind, state), functools.partial(frame_button, head, kind, state, **style))
            for kind in kinds for state in ("normal", "hover", "pressed")]


def icon_disc(size, top=(0.34, 0.37, 0.41)):
    """A program icon's round metal face: the canvas, its centre and radius."""
    c = Canvas(size, size)
    cx = cy = size / 2.0
    r = size / 2.0 - 1.0
    c.circle(cx, cy, r, lambda x, y: mix(top, METAL_DARK, clamp01((y - cy + r) / (2 * r))))
    c.ring(cx, cy, r, max(1.0, size / 20.0), METAL_LIGHT, 0.9)
    return c, cx, cy, r

# Glyphs: strokes in a unit box (x 0..1 across the glyph width, y 0..1 down).
def _g(*segs):
    return [list(s) for s in segs]


GLYPHS = {
    " ": [],
    "?": _g([(0, .2), (.2, 0), (.8, 0), (1, .2), (1, .4), (.5, .6), (.5, .75)], [(.5, .95), (.5, 1)]),
    "A": _g([(0, 1), (.5, 0), (1, 1)], [(.22, .6), (.78, .6)]),
    "B": _g([(0, 0), (0, 1), (.75, 1), (1, .8), (1, .65), (.75, .5), (0, .5)], [(0, 0), (.7, 0), (.9, .12), (.9, .38), (.7, .5)]),
    "C": _g([(1, .1), (.8, 0), (.2, 0), (0, .2), (0, .8), (.2, 1), (.8, 1), (1, .9)]),
    "D": _g([(0, 0), (0, 1), (.65, 1), (1, .7), (1, .3), (.65, 0), (0, 0)]),
    "E": _g([(1, 0), (0, 0), (0, 1), (1, 1)], [(0, .5), (.75, .5)]),
    "F": _g([(1, 0), (0, 0), (0, 1)], [(0, .5), (.75, .5)]),
    "G": _g([(1, .1), (.8, 0), (.2, 0), (0, .2), (0, .8), (.2, 1), (.8, 1), (1, .8), (1, .55), (.55, .55)]),
    "H": _g([(0, 0), (0, 1)], [(1, 0), (1, 1)], [(0, .5), (1, .5)]),
    "I": _g([(.5, 0), (.5, 1)], [(.2, 0), (.8, 0)], [(.2, 1), (.8, 1)]),
    "J": _g([(1, 0), (1, .8), (.8, 1), (.2, 1), (0, .8)]),
    "K": _g([(0, 0), (0, 1)], [(1, 0), (0, .55)], [(.35, .4), (1, 1)]),
    "L": _g([(0, 0), (0, 1), (1, 1)]),
    "M": _g([(0, 1), (0, 0), (.5, .55), (1, 0), (1, 1)]),
    "N": _g([(0, 1), (0, 0), (1, 1), (1, 0)]),
    "O": _g([(.2, 0), (.8, 0), (1, .2), (1, .8), (.8, 1), (.2, 1), (0, .8), (0, .2), (.2, 0)]),
    "P": _g([(0, 1), (0, 0), (.8, 0), (1, .15), (1, .4), (.8, .55), (0, .55)]),
    "Q": _g([(.2, 0), (.8, 0), (1, .2), (1, .8), (.8, 1), (.2, 1), (0, .8), (0, .2), (.2, 0)], [(.6, .7), (1, 1.05)]),
    "R": _g([(0, 1), (0, 0), (.8, 0), (1, .15), (1, .4), (.8, .55), (0, .55)], [(.45, .55), (1, 1)]),
    "S": _g([(1, .12), (.8, 0), (.2, 0), (0, .15), (0, .35), (.2, .5), (.8, .5), (1, .65), (1, .85), (.8, 1), (.2, 1), (0, .88)]),
    "T": _g([(0, 0), (1, 0)], [(.5, 0), (.5, 1)]),
    "U": _g([(0, 0), (0, .8), (.2, 1), (.8, 1), (1, .8), (1, 0)]),
    "V": _g([(0, 0), (.5, 1), (1, 0)]),
    "W": _g([(0, 0), (.2, 1), (.5, .45), (.8, 1), (1, 0)]),
    "X": _g([(0, 0), (1, 1)], [(1, 0), (0, 1)]),
    "Y": _g([(0, 0), (.5, .5), (1, 0)], [(.5, .5), (.5, 1)]),
    "Z": _g([(0, 0), (1, 0), (0, 1), (1, 1)]),
    "0": _g([(.2, 0), (.8, 0), (1, .2), (1, .8), (.8, 1), (.2, 1), (0, .8), (0, .2), (.2, 0)], [(.85, .15), (.15, .85)]),
    "1": _g([(.25, .2), (.55, 0), (.55, 1)], [(.25, 1), (.85, 1)]),
    "2": _g([(0, .2), (.2, 0), (.8, 0), (1, .2), (1, .4), (0, 1), (1, 1)]),
    "3": _g([(0, .1), (.2, 0), (.8, 0), (1, .2), (1, .35), (.75, .5), (.35, .5)], [(.75, .5), (1, .65), (1, .85), (.8, 1), (.2, 1), (0, .9)]),
    "4": _g([(.75, 1), (.75, 0), (0, .7), (1, .7)]),
    "5": _g([(1, 0), (0, 0), (0, .45), (.8, .45), (1, .6), (1, .85), (.8, 1), (.2, 1), (0, .9)]),
    "6": _g([(.9, 0), (.3, 0), (0, .35), (0, .8), (.2, 1), (.8, 1), (1, .8), (1, .6), (.8, .45), (.2, .45), (0, .6)]),
    "7": _g([(0, 0), (1, 0), (.4, 1)]),
    "8": _g([(.2, 0), (.8, 0), (1, .15), (1, .35), (.8, .5), (.2, .5), (0, .35), (0, .15), (.2, 0)], [(.2, .5), (0, .65), (0, .85), (.2, 1), (.8, 1), (1, .85), (1, .65), (.8, .5)]),
    "9": _g([(1, .4), (.8, .55), (.2, .55), (0, .4), (0, .2), (.2, 0), (.8, 0), (1, .2), (1, .65), (.7, 1), (.1, 1)]),
    ".": _g([(.45, .95), (.55, .95)]),
    ",": _g([(.55, .9), (.4, 1.1)]),
    "-": _g([(.15, .5), (.85, .5)]),
    "+": _g([(.1, .5), (.9, .5)], [(.5, .15), (.5, .85)]),
    "/": _g([(1, 0), (0, 1)]),
    ":": _g([(.5, .3), (.5, .33)], [(.5, .85), (.5, .88)]),
    "%": _g([(1, 0), (0, 1)], [(.15, .1), (.3, .1), (.3, .25), (.15, .25), (.15, .1)], [(.7, .75), (.85, .75), (.85, .9), (.7, .9), (.7, .75)]),
    "!": _g([(.5, 0), (.5, .7)], [(.5, .95), (.5, 1)]),
    "'": _g([(.5, 0), (.5, .25)]),
}


def text_width(s, size):
    return len(s) * size * 0.82 - size * 0.22 if s else 0.0
