"""The front panel tool's art: the skinned frame (head, body strip, tail),
the frame buttons, the round key faces with their hover, pressed and mask
pictures, the display's enter and back glyphs, the program icon, and the
picture of the front panel itself (Skin/CPU Fan.kch): a drive-bay panel
with a fan grille, the display and eight keys under the window's key hosts.

The frame bitmaps are white-keyed window regions (no visible pixel is
white). The display of the panel picture is one flat, opaque colour: the
window blends that block over the previous page to clear it, and the glyph
bitmaps, copied as they are, carry the colour it comes out as.

Resources land in front_panel_tool/res, the skin in front_panel_tool/Skin.
"""

import functools
import math

from artkit import (ACCENT, ACCENT_DEEP, BACKDROP, DIM, METAL_DARK, METAL_LIGHT, METAL_MID, SHADOW, TEXT, Canvas,
                    body_strip, clamp01, frame_bitmaps, frame_buttons, frame_column, frame_head, frame_tail,
                    head_metal, mix, rounded_rect_coverage, smoothstep, tail_band, title_band, vents, write_ico,
                    write_opaque_bmp)
from assetreg import asset

W = 532
HEAD_H = 113
TAIL_H = 91
TAIL_TOP = 255
EDGE_L, EDGE_R = 21, 503

# The panel picture and where the window shows it.
SKIN_W, SKIN_H = 438, 122
SKIN_X, SKIN_Y = 42, 113
DISPLAY = (102, 22, 348, 71)      # in the picture: the window's (144, 135, 390, 184)
# The display's bytes in the picture, and what the window's blend makes of
# them ((v * 255) >> 8): the glyphs' background.
LCD_BYTES = (9, 25, 34)
LCD_SHOWN = tuple((v * 255) >> 8 for v in LCD_BYTES)
GLYPH_INK = (0xA0 / 255.0, 0xF7 / 255.0, 0xF1 / 255.0)

# Key rectangles of the window (left, top, right, bottom) for keys 1-8.
KEYS = [(86, 204, 106, 224), (127, 205, 147, 225), (167, 205, 187, 225), (209, 206, 229, 226),
        (287, 207, 307, 227), (328, 206, 348, 226), (369, 207, 389, 227), (411, 207, 431, 227)]
KEY_LABELS = ["HOME", "BACK", "ENTER", None, None, "NORMAL", "TURBO1", "TURBO2"]

RES = "front_panel_tool/res/"
SKIN = "front_panel_tool/Skin/"


def rounded_alpha(x, y, x0, y0, x1, y1, r):
    return rounded_rect_coverage(x, y, x0, y0, x1, y1, r)


# --- the frame ----------------------------------------------------------------------

def brushed(x):
    t = (x - EDGE_L) / float(EDGE_R - EDGE_L)
    return mix(METAL_MID, METAL_DARK, 0.2 + 0.5 * (t - 0.5) ** 2 * 4 * 0.5)


def body_colour(x):
    """One column of the body: bevelled metal edges around brushed metal."""
    return frame_column(x, 0.3, brushed)


def body_canvas():
    return body_strip(body_colour)


@functools.lru_cache(maxsize=1)
def head_canvas():
    c = frame_head(head_metal(body_colour, rim=0.3, fade=0.6, wave=(1.9, 0.04), centre=0.0))

    # A drive bay with its rails and a row of status lights.
    bx0, by0, bx1, by1 = 52.0, 18.0, 480.0, 64.0
    c.rounded_rect(bx0 - 1, by0 - 1, bx1 + 1, by1 + 1, 7.0, mix(METAL_LIGHT, METAL_MID, 0.5), 0.9)
    c.rounded_rect(bx0, by0, bx1, by1, 6.0, lambda x, y: mix((0.13, 0.14, 0.16), (0.06, 0.065, 0.075),
                                                             clamp01((y - by0) / (by1 - by0))))
    for i in range(7):
        y = by0 + 8 + i * 5.0
        c.line(bx0 + 120, y, bx1 - 14, y, 1.0, SHADOW, 0.55)
        c.line(bx0 + 120, y + 1, bx1 - 14, y + 1, 1.0, METAL_LIGHT, 0.12)
    # three lights: power, link, alarm
    for i, (col, lit) in enumerate(((ACCENT, 1.0), (ACCENT, 0.6), ((0.95, 0.55, 0.15), 0.25))):
        cx = bx0 + 22 + i * 30
        cy = (by0 + by1) / 2.0
        c.circle(cx, cy, 6.5, (0.03, 0.035, 0.04))
        c.circle(cx, cy, 4.2, mix((0.10, 0.11, 0.12), col, lit))
        if lit > 0.5:
            c.circle(cx, cy, 9.0, col, 0.10)
        c.circle(cx - 1.2, cy - 1.4, 1.2, TEXT, 0.35)
    # the title band
    title_band(c)
    c.line(EDGE_L + 40, 110.0, EDGE_R - 40, 110.0, 1.0, ACCENT, 0.30)
    return c


def tail_canvas():
    c = frame_tail(lambda x, y: mix(body_colour(x), METAL_DARK, 0.55 * (y / float(TAIL_H))))
    tail_band(c, TAIL_H - 28.0, 0.5)
    vents(c, 12, EDGE_L + 170, 12, TAIL_H - 19.0, TAIL_H - 11.0, 7)
    return c


for _name, _write in frame_bitmaps(head_canvas, body_canvas, tail_canvas):
    asset(RES + _name)(_write)


# --- frame buttons (16 x 16, over the head) ----------------------------------------

for _name, _write in frame_buttons(head_canvas):
    asset(RES + _name)(_write)


# --- the panel picture ----------------------------------------------------------------

FACE = (0.16, 0.17, 0.19)


def panel_shape(x, y):
    return rounded_alpha(x, y, 1.0, 1.0, SKIN_W - 1.0, SKIN_H - 1.0, 12.0)


def draw_fan(c, cx, cy, r):
    c.circle(cx, cy, r + 3.0, (0.05, 0.055, 0.06))
    c.ring(cx, cy, r + 3.0, 1.4, METAL_LIGHT, 0.7)
    # grille rings behind the blades
    for k in range(1, 4):
        c.ring(cx, cy, r * k / 3.5, 0.9, METAL_MID, 0.8)
    hub = r * 0.22
    for i in range(7):
        a0 = math.radians(i * 360.0 / 7)
        lead, trail = [], []
        for j in range(13):
            s = j / 12.0
            rr = hub + (r - 1.5 - hub) * s
            ang = a0 + 0.8 * s
            width = 0.55 * math.sin(math.pi * s) ** 0.7 + 0.1
            lead.append((cx + rr * math.cos(ang), cy + rr * math.sin(ang)))
            trail.append((cx + rr * math.cos(ang - width), cy + rr * math.sin(ang - width)))
        c.polygon(lead + trail[::-1], mix(ACCENT_DEEP, ACCENT, 0.35), 0.9, samples=3)
    c.circle(cx, cy, hub, (0.10, 0.11, 0.12))
    c.ring(cx, cy, hub, 1.2, ACCENT, 0.9)
    # the guard's cross
    for a in (45, 135):
        ax, ay = math.cos(math.radians(a)) * (r + 2), math.sin(math.radians(a)) * (r + 2)
        c.line(cx - ax, cy - ay, cx + ax, cy + ay, 1.2, METAL_LIGHT, 0.55)


def key_well(c, cx, cy):
    """The recess in the panel that a key sits in (seen around the round key)."""
    c.circle(cx, cy + 0.8, 13.0, SHADOW, 0.55)
    c.circle(cx, cy, 12.0, (0.08, 0.085, 0.095))
    c.ring(cx, cy, 12.5, 1.0, METAL_LIGHT, 0.35)
    # the key itself, as the host shows it before it is drawn
    key_face(c, cx, cy, "normal", True)


def arrow(c, cx, cy, size, left, colour):
    d = -1 if left else 1
    c.polygon([(cx - d * size * 0.5, cy - size * 0.6), (cx + d * size * 0.6, cy), (cx - d * size * 0.5, cy + size * 0.6)],
              colour, samples=4)


@asset(SKIN + "CPU Fan.kch")
def panel_picture(path):
    c = Canvas(SKIN_W, SKIN_H)

    def face(x, y):
        t = clamp01(y / SKIN_H)
        g = 0.012 * math.sin(y * 2.3 + math.sin(x * 0.05) * 2.0)
        base = mix((0.24, 0.26, 0.29), FACE, smoothstep(0.0, 0.8, t))
        return tuple(clamp01(v + g) for v in base)
    c.shade(0, 0, SKIN_W, SKIN_H, lambda x, y: (face(x, y), panel_shape(x, y)) if panel_shape(x, y) > 0 else None)
    c.ring_rect(1.0, 1.0, SKIN_W - 1.0, SKIN_H - 1.0, 12.0, 1.4, METAL_LIGHT, 0.8)
    c.ring_rect(3.0, 3.0, SKIN_W - 3.0, SKIN_H - 3.0, 10.0, 1.0, SHADOW, 0.35)

    # the fan on the left, a dial of lights on the right
    draw_fan(c, 52.0, 40.0, 27.0)
    for i in range(5):
        lit = i < 3
        c.circle(372.0 + i * 12.0, 28.0, 3.6, mix((0.10, 0.11, 0.12), ACCENT, 0.95 if lit else 0.15))
        if lit:
            c.circle(372.0 + i * 12.0, 28.0, 6.0, ACCENT, 0.10)
    c.text("OC PANEL", 393.0, 44.0, 7.0, mix(TEXT, DIM, 0.25), align="center")
    c.line(360.0, 58.0, 426.0, 58.0, 1.0, ACCENT, 0.45)

    # the display: a bezel around one flat colour
    x0, y0, x1, y1 = DISPLAY
    c.rounded_rect(x0 - 5, y0 - 5, x1 + 5, y1 + 5, 6.0, (0.05, 0.055, 0.06))
    c.ring_rect(x0 - 5, y0 - 5, x1 + 5, y1 + 5, 6.0, 1.2, METAL_LIGHT, 0.6)
    lcd = tuple(v / 255.0 for v in LCD_BYTES)
    for y in range(y0, y1):
        for x in range(x0, x1):
            c.set(x, y, [lcd[0], lcd[1], lcd[2], 1.0])

    # the keys and what they do
    label = mix(TEXT, DIM, 0.2)
    for k, (l, t, r, b) in enumerate(KEYS):
        cx, cy = (l + r) / 2.0 - SKIN_X, (t + b) / 2.0 - SKIN_Y
        key_well(c, cx, cy)
        if KEY_LABELS[k]:
            c.text(KEY_LABELS[k], cx, cy - 22.0, 6.0, label, weight=1.0, align="center")
        else:
            arrow(c, cx, cy - 19.0, 6.0, k == 3, label)
    # the two key groups
    c.line(30.0, 118.0, 200.0, 118.0, 1.0, ACCENT_DEEP, 0.6)
    c.line(232.0, 118.0, 402.0, 118.0, 1.0, ACCENT_DEEP, 0.6)
    c.write_png(path)


# --- keys (20 x 20, cut to a disc by the mask) ------------------------------------------

def key_face(c, cx, cy, state, lit):
    pressed = state == "pressed"
    hover = state == "hover"
    top = (0.40, 0.43, 0.47) if not pressed else (0.20, 0.22, 0.25)
    bottom = (0.15, 0.16, 0.18) if not pressed else (0.10, 0.11, 0.12)

    def body(x, y):
        t = clamp01((y - (cy - 9.5)) / 19.0)
        return mix(top, bottom, 1.0 - t * 0.7 if pressed else t)
    c.circle(cx, cy, 9.5, body)
    c.ring(cx, cy, 9.5, 1.0, METAL_LIGHT if not pressed else DIM, 0.9)
    ring = ACCENT if (lit or hover) else DIM
    c.ring(cx, cy, 6.8, 1.4, ring, 1.0 if hover else (0.85 if lit else 0.6))
    if hover:
        c.circle(cx, cy, 5.5, ACCENT, 0.18)
    if not pressed:
        c.circle(cx - 2.5, cy - 3.0, 3.0, TEXT, 0.12)


def key_bitmap(state, lit, path):
    c = Canvas(20, 20, (BACKDROP[0], BACKDROP[1], BACKDROP[2], 1.0))
    key_face(c, 10.0, 10.0, state, lit)
    write_opaque_bmp(c, path)


asset(RES + "key_1.bmp")(functools.partial(key_bitmap, "normal", False))
asset(RES + "key_hover.bmp")(functools.partial(key_bitmap, "hover", True))
asset(RES + "key_pressed.bmp")(functools.partial(key_bitmap, "pressed", True))
for _k in range(2, 9):
    asset(RES + "key_%d.bmp" % _k)(functools.partial(key_bitmap, "normal", True))


@asset(RES + "key_mask.bmp")
def key_mask(path):
    c = Canvas(20, 20, (1.0, 1.0, 1.0, 1.0))
    for y in range(20):
        for x in range(20):
            if math.hypot(x + 0.5 - 10.0, y + 0.5 - 10.0) <= 9.8:
                c.set(x, y, [0.0, 0.0, 0.0, 1.0])
    c.write_bmp(path)


# --- display glyphs -----------------------------------------------------------------------

def glyph_canvas(w, h):
    lcd = tuple(v / 255.0 for v in LCD_SHOWN)
    return Canvas(w, h, (lcd[0], lcd[1], lcd[2], 1.0))


@asset(RES + "enter_glyph.bmp")
def enter_glyph(path):
    c = glyph_canvas(13, 9)
    c.line(11.0, 1.0, 11.0, 5.5, 1.4, GLYPH_INK)
    c.line(11.0, 5.5, 3.0, 5.5, 1.4, GLYPH_INK)
    c.polygon([(0.5, 5.5), (4.5, 2.2), (4.5, 8.8)], GLYPH_INK, samples=4)
    write_opaque_bmp(c, path)


@asset(RES + "back_glyph.bmp")
def back_glyph(path):
    c = glyph_canvas(14, 14)
    cx = cy = 7.0
    pts = []
    for i in range(25):
        a = math.radians(-60 + i * 11.0)
        pts.append((cx + 4.6 * math.cos(a), cy + 4.6 * math.sin(a)))
    for (xa, ya), (xb, yb) in zip(pts, pts[1:]):
        c.line(xa, ya, xb, yb, 1.4, GLYPH_INK)
    ex, ey = pts[0]
    c.polygon([(ex - 3.2, ey - 2.0), (ex + 2.4, ey - 3.0), (ex + 0.6, ey + 2.8)], GLYPH_INK, samples=4)
    write_opaque_bmp(c, path)


# --- icon -----------------------------------------------------------------------------------

def icon_canvas(size):
    c = Canvas(size, size)
    s = size / 32.0
    c.rounded_rect(1 * s, 6 * s, 31 * s, 26 * s, 4 * s,
                   lambda x, y: mix((0.36, 0.39, 0.43), METAL_DARK, clamp01((y - 6 * s) / (20 * s))))
    c.ring_rect(1 * s, 6 * s, 31 * s, 26 * s, 4 * s, max(1.0, s), METAL_LIGHT, 0.9)
    c.rounded_rect(9 * s, 9 * s, 28 * s, 16 * s, 1.5 * s, tuple(v / 255.0 for v in LCD_BYTES))
    c.line(11 * s, 12.5 * s, 22 * s, 12.5 * s, max(1.0, 1.2 * s), ACCENT)
    c.circle(5.5 * s, 12.5 * s, 3 * s, ACCENT_DEEP)
    for i in range(4):
        c.circle((9 + i * 5.5) * s, 21 * s, 1.8 * s, ACCENT if i == 0 else METAL_LIGHT)
    return c


@asset(RES + "cxocpanel.ico")
def icon(path):
    write_ico(path, [icon_canvas(32), icon_canvas(16)])
