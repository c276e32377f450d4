"""The light pattern editor's art: the skinned frame (head, body strip, tail)
cut to a region by its white key, the frame buttons, the command buttons, the
skinned scrollbar, the speed selector (its shape, arrows with masks and the
speed pictures), the program icon, the board picture under the LED ring
(Image/Config.bmp) and the starter base file krlcebase.pif.

The frame's pages and lists are drawn by the program in the panel colour
0x6B524A (slate blue) with 0xB4B4B4 frames; the art keeps to that slate for
the field they sit on, with the product's dark metal and cyan accent around.

Resources land in light_editor/res, the installed files in light_editor/.
"""

import functools
import math
import struct

from artkit import (ACCENT, ACCENT_DEEP, DIM, KEY_WHITE, METAL_DARK, METAL_LIGHT, METAL_MID, SHADOW, TEXT, Canvas,
                    body_strip, clamp01, field_closing, field_opening, frame_bitmaps, frame_buttons, frame_column,
                    frame_head, frame_tail, head_metal, icon_disc, mix, rounded_rect_coverage, tail_band, title_band,
                    vents, write_ico, write_keyed_bmp, write_opaque_bmp)
from assetreg import asset

W = 532
HEAD_H = 113
TAIL_H = 91
EDGE_L, EDGE_R = 21, 503          # the body's visible columns (the window region)
FIELD_L, FIELD_R = 40, 486        # the slate field the pages and buttons sit on

SLATE = (0x4A / 255.0, 0x52 / 255.0, 0x6B / 255.0)   # the panel colour 0x6B524A
FIELD = mix(SLATE, METAL_DARK, 0.45)
LED_ON = (1.0, 1.0, 0.0)

RES = "light_editor/res/"
OUT = "light_editor/"


# --- the body strip ----------------------------------------------------------------

def inside_colour(x):
    if FIELD_L <= x < FIELD_R:
        # a faint vertical sheen across the field
        t = (x - FIELD_L) / float(FIELD_R - FIELD_L)
        return mix(FIELD, SLATE, 0.18 * math.sin(t * math.pi))
    if x == FIELD_L - 1 or x == FIELD_R:
        return mix(FIELD, ACCENT_DEEP, 0.55)
    if x == FIELD_L - 2 or x == FIELD_R + 1:
        return mix(METAL_MID, SHADOW, 0.3)
    t = (x - EDGE_L) / float(EDGE_R - EDGE_L)
    return mix(METAL_MID, METAL_DARK, 0.25 + 0.4 * t * t)


def body_colour(x):
    return frame_column(x, 0.3, inside_colour)


def body_canvas():
    return body_strip(body_colour)


def in_field_band(x):
    return FIELD_L - 2 <= x < FIELD_R + 2


# --- head: the title band under a ring of LEDs ---------------------------------------

def led_glow(c, cx, cy, r, lit):
    if lit:
        def fn(x, y):
            d = math.hypot(x - cx, y - cy)
            a = 0.55 * (1.0 - clamp01((d - r) / (r * 2.2)))
            return (ACCENT, a) if d > r and a > 0.004 else None
        c.shade(cx - r * 3.3, cy - r * 3.3, cx + r * 3.3, cy + r * 3.3, fn)
    c.circle(cx, cy, r + 1.0, SHADOW, 0.6)
    c.circle(cx, cy, r, mix(ACCENT, TEXT, 0.35) if lit else (0.10, 0.16, 0.20))
    if lit:
        c.circle(cx - r * 0.3, cy - r * 0.3, r * 0.35, TEXT, 0.6)


def head_column(x):
    return mix(METAL_MID, METAL_DARK, 0.35) if in_field_band(x) else body_colour(x)


@functools.lru_cache(maxsize=1)
def head_canvas():
    c = frame_head(head_metal(head_column, wave=(1.9, 0.045), centre=0.0))

    # the display: a dark strip with a chase of LEDs, the lit ones glowing
    dx0, dy0, dx1, dy1 = 48.0, 18.0, 484.0, 68.0
    c.rounded_rect(dx0 - 1, dy0 - 1, dx1 + 1, dy1 + 1, 12.0, mix(METAL_LIGHT, METAL_MID, 0.4), 0.9)
    c.rounded_rect(dx0, dy0, dx1, dy1, 11.0, (0.03, 0.04, 0.055))
    c.rounded_rect(dx0 + 14, dy0 + 11, dx1 - 14, dy1 - 11, 14.0, (0.06, 0.09, 0.12))
    c.ring_rect(dx0 + 14, dy0 + 11, dx1 - 14, dy1 - 11, 14.0, 1.0, ACCENT_DEEP, 0.7)
    n = 18
    for i in range(n):
        x = dx0 + 30 + (dx1 - dx0 - 60) * i / float(n - 1)
        lit = i in (9, 10, 11) or i == 3
        led_glow(c, x, (dy0 + dy1) / 2.0, 4.2, lit)
    c.rounded_rect(dx0 + 4, dy0 + 2, dx1 - 4, dy0 + 8, 4.0, TEXT, 0.05)

    title_band(c, 75.0)
    # the field begins under the title with rounded top corners
    field_opening(c, FIELD_L, FIELD_R, lambda x, y: body_colour(int(x)), top=100.0, radius=7.0, inset=8)
    return c


@functools.lru_cache(maxsize=1)
def tail_canvas():
    def paint(x, y):
        t = y / float(TAIL_H)
        if not in_field_band(x):
            return mix(body_colour(x), METAL_DARK, 0.5 * t)
        return mix(METAL_MID, METAL_DARK, 0.35 + 0.35 * t)
    c = frame_tail(paint)
    field_closing(c, FIELD_L, FIELD_R, lambda x, y: body_colour(int(x)), bottom=24.0, radius=7.0, rim=0.3)
    tail_band(c, TAIL_H - 30.0)
    # a small ring of ten LEDs at the left of the bottom edge
    for i in range(10):
        a = math.radians(i * 36.0 - 72.0)
        led_glow(c, EDGE_L + 52 + 11 * math.cos(a), TAIL_H - 16 + 8 * math.sin(a), 1.8, i < 4)
    vents(c, 8, EDGE_L + 90, 14, TAIL_H - 19.0, TAIL_H - 12.0)
    return c


for _name, _write in frame_bitmaps(head_canvas, body_canvas, tail_canvas, prefix="skin_"):
    asset(RES + _name)(_write)


# --- frame buttons (16 x 16 over the head) ---------------------------------------------

for _name, _write in frame_buttons(head_canvas, kinds=("close", "min")):
    asset(RES + _name)(_write)


# --- command buttons (100 x 28, stretched; the caption is drawn over them) -----------

def command_button(state, path):
    c = Canvas(100, 28, (FIELD[0], FIELD[1], FIELD[2], 1.0))
    hover, pressed, disabled = state == "hover", state == "pressed", state == "disabled"
    c.rounded_rect(1.0, 2.0, 99.0, 27.5, 9.0, SHADOW, 0.5)
    top = (0.30, 0.33, 0.37) if not pressed else (0.14, 0.16, 0.19)
    bottom = METAL_DARK if not pressed else (0.08, 0.09, 0.10)
    if disabled:
        top, bottom = mix(top, FIELD, 0.6), mix(bottom, FIELD, 0.6)
    c.rounded_rect(1.0, 1.0, 99.0, 26.5, 9.0, lambda x, y: mix(top, bottom, clamp01((y - 1.0) / 25.0)))
    edge = ACCENT if hover else (DIM if disabled else METAL_LIGHT)
    c.ring_rect(1.0, 1.0, 99.0, 26.5, 9.0, 1.2, edge, 0.95 if hover else 0.7)
    if not pressed and not disabled:
        c.rounded_rect(5.0, 3.0, 95.0, 11.0, 5.0, TEXT, 0.06)
    if hover:
        c.line(12.0, 24.0, 88.0, 24.0, 1.2, ACCENT, 0.6)
    write_opaque_bmp(c, path)


for _state in ("normal", "hover", "pressed", "disabled"):
    asset(RES + "button_%s.bmp" % _state)(functools.partial(command_button, _state))


# --- skinned scrollbar (12 wide) --------------------------------------------------------

def arrow(c, up):
    pts = [(6.0, 9.0), (10.0, 16.0), (2.0, 16.0)] if up else [(2.0, 10.0), (10.0, 10.0), (6.0, 17.0)]
    c.polygon(pts, ACCENT, samples=4)


def scroll_end(up, path):
    c = Canvas(12, 26, (SLATE[0], SLATE[1], SLATE[2], 1.0))
    c.rounded_rect(0.5, 1.0, 11.5, 25.0, 4.0, lambda x, y: mix(METAL_MID, METAL_DARK, y / 26.0))
    c.ring_rect(0.5, 1.0, 11.5, 25.0, 4.0, 1.0, METAL_LIGHT, 0.7)
    arrow(c, up)
    write_opaque_bmp(c, path)


asset(RES + "scroll_up.bmp")(functools.partial(scroll_end, True))
asset(RES + "scroll_down.bmp")(functools.partial(scroll_end, False))


@asset(RES + "scroll_track.bmp")
def scroll_track(path):
    c = Canvas(12, 1)
    for x in range(12):
        col = mix(FIELD, SHADOW, 0.35) if 3 <= x <= 8 else SLATE
        if x in (3, 8):
            col = mix(FIELD, METAL_LIGHT, 0.2)
        c.set(x, 0, (col[0], col[1], col[2], 1.0))
    write_opaque_bmp(c, path)


@asset(RES + "scroll_thumb.bmp")
def scroll_thumb(path):
    c = Canvas(12, 26, (SLATE[0], SLATE[1], SLATE[2], 1.0))
    c.rounded_rect(1.0, 1.0, 11.0, 25.0, 4.5, lambda x, y: mix(ACCENT, ACCENT_DEEP, y / 26.0))
    c.ring_rect(1.0, 1.0, 11.0, 25.0, 4.5, 1.0, mix(ACCENT, TEXT, 0.4), 0.8)
    for y in (10.0, 13.0, 16.0):
        c.line(4.0, y, 8.0, y, 1.0, ACCENT_DEEP, 0.9)
    write_opaque_bmp(c, path)


# --- the speed selector -------------------------------------------------------------------

SEL_W, SEL_H = 333, 31


def selector_shape_coverage(x, y):
    return rounded_rect_coverage(x, y, 1.0, 0.5, SEL_W - 1.0, SEL_H - 0.5, 14.0)


@asset(RES + "speed_shape.bmp")
def speed_shape(path):
    c = Canvas(SEL_W, SEL_H)
    for y in range(SEL_H):
        for x in range(SEL_W):
            a = selector_shape_coverage(x + 0.5, y + 0.5)
            if a > 0.0:
                col = mix((0.24, 0.26, 0.30), METAL_DARK, y / float(SEL_H))
                c.set(x, y, [col[0], col[1], col[2], a])
    c.ring_rect(1.0, 0.5, SEL_W - 1.0, SEL_H - 0.5, 14.0, 1.2, METAL_LIGHT, 0.8)
    # the groove under the speed picture
    c.rounded_rect(64.0, 3.0, 270.0, 28.0, 8.0, (0.04, 0.05, 0.065))
    write_keyed_bmp(c, path, KEY_WHITE)


def arrow_shape(x, y):
    return rounded_rect_coverage(x, y, 0.5, 0.5, 50.5, 24.5, 11.0)


def speed_arrow(left, state, path):
    c = Canvas(51, 25)
    if state == "mask":
        c.shade(0, 0, 51, 25, lambda x, y: (SHADOW, 1.0) if arrow_shape(x, y) >= 0.5 else None)
        write_keyed_bmp(c, path, KEY_WHITE)
        return
    hover, pressed, disabled = state == "hover", state == "pressed", state == "disabled"
    top = (0.30, 0.33, 0.37) if not pressed else (0.13, 0.15, 0.18)
    bottom = METAL_DARK if not pressed else (0.07, 0.08, 0.09)
    if disabled:
        top, bottom = mix(top, METAL_DARK, 0.6), mix(bottom, METAL_DARK, 0.6)
    c.fill((METAL_DARK[0], METAL_DARK[1], METAL_DARK[2], 1.0))
    c.rounded_rect(0.5, 0.5, 50.5, 24.5, 11.0, lambda x, y: mix(top, bottom, y / 25.0))
    c.ring_rect(0.5, 0.5, 50.5, 24.5, 11.0, 1.1, ACCENT if hover else (DIM if disabled else METAL_LIGHT), 0.9)
    ink = DIM if disabled else (mix(ACCENT, TEXT, 0.3) if hover else ACCENT)
    o = 0.6 if pressed else 0.0
    pts = [(18.0, 12.5), (31.0, 5.5), (31.0, 19.5)] if left else [(33.0, 12.5), (20.0, 5.5), (20.0, 19.5)]
    c.polygon([(x + o, y + o) for x, y in pts], ink, samples=4)
    write_opaque_bmp(c, path)


for _side in ("left", "right"):
    for _state in ("normal", "hover", "pressed", "disabled", "mask"):
        asset(RES + "%s_%s.bmp" % (_side, _state))(functools.partial(speed_arrow, _side == "left", _state))


def speed_picture(lit, path):
    """201 x 22: a track filled from the left in five steps, `lit` of them (0:
    the disabled look), dark enough for the speed's name drawn in white over it."""
    c = Canvas(201, 22, (0.04, 0.05, 0.065, 1.0))
    c.rounded_rect(1.0, 2.0, 200.0, 20.0, 6.0, (0.07, 0.09, 0.12))
    if lit:
        right = 1.0 + 199.0 * lit / 5.0
        c.rounded_rect(1.0, 2.0, right, 20.0, 6.0, lambda x, y: mix(ACCENT_DEEP, (0.02, 0.20, 0.32), y / 22.0))
        c.line(6.0, 18.5, right - 5.0, 18.5, 1.5, ACCENT, 0.9)
    for i in range(1, 5):
        x = 1.0 + 199.0 * i / 5.0
        c.line(x, 4.0, x, 18.0, 1.0, (0.02, 0.03, 0.04), 0.8)
    c.ring_rect(1.0, 2.0, 200.0, 20.0, 6.0, 1.0, DIM if lit else (0.14, 0.16, 0.19), 0.8)
    write_opaque_bmp(c, path)


# 165: none lit; 166 (slowest) .. 170 (fastest): one to five.
for _k in range(6):
    asset(RES + "speed_%d.bmp" % _k)(functools.partial(speed_picture, _k))


# --- the board picture under the LED ring (Image/Config.bmp) ------------------------------

PIC_W, PIC_H = 361, 223


@asset(OUT + "Image/Config.bmp")
def board_picture(path):
    """A dark board with a light-guide ring along its edge: the LEDs of the
    simulation view (361 x 223) and of the LED editor (the same picture at
    250 x 168) all fall on the ring."""
    c = Canvas(PIC_W, PIC_H)
    c.brushed_metal(31, base=(0.10, 0.13, 0.16), dark=(0.05, 0.07, 0.09))
    # traces
    for i in range(9):
        y = 48 + i * 15
        c.line(40, y, 120 + (i * 37) % 90, y, 1.0, ACCENT_DEEP, 0.35)
        c.line(120 + (i * 37) % 90, y, 140 + (i * 37) % 90, y + 8, 1.0, ACCENT_DEEP, 0.35)
    # the ring of the light guide, through every LED place
    c.ring_rect(8.0, 8.0, PIC_W - 8.0, PIC_H - 8.0, 18.0, 12.0, (0.18, 0.22, 0.27))
    c.ring_rect(11.0, 11.0, PIC_W - 11.0, PIC_H - 11.0, 15.0, 6.0, (0.28, 0.33, 0.40))
    c.ring_rect(13.0, 13.0, PIC_W - 13.0, PIC_H - 13.0, 13.0, 1.2, ACCENT, 0.35)
    # the controller chip and the name
    c.rounded_rect(230.0, 80.0, 300.0, 140.0, 4.0, (0.04, 0.045, 0.05))
    for k in range(6):
        y = 86 + k * 9
        c.line(224.0, y, 230.0, y, 2.0, METAL_LIGHT, 0.8)
        c.line(300.0, y, 306.0, y, 2.0, METAL_LIGHT, 0.8)
    c.circle(238.0, 88.0, 2.0, DIM)
    c.text("0X48", 244.0, 104.0, 12.0, DIM)
    c.text("CORVEX", 62.0, 96.0, 20.0, mix(ACCENT, TEXT, 0.2), weight=2.4)
    c.text("LIGHT", 76.0, 126.0, 14.0, DIM, weight=1.8)
    c.write_bmp(path)


# --- icon -----------------------------------------------------------------------------------

def icon_canvas(size):
    c, cx, cy, r = icon_disc(size, top=(0.30, 0.33, 0.38))
    for i in range(10):
        a = math.radians(i * 36.0 - 90.0)
        lit = i in (0, 1, 2, 3)
        c.circle(cx + r * 0.62 * math.cos(a), cy + r * 0.62 * math.sin(a), max(1.0, size / 14.0),
                 ACCENT if lit else (0.12, 0.17, 0.21))
    return c


@asset(RES + "CorvexLight.ico")
def icon(path):
    write_ico(path, [icon_canvas(32), icon_canvas(16)])


# --- the starter base file ------------------------------------------------------------------

def base_file_bytes(items):
    """krlcebase.pif: checksum, count, then per item the name length, the
    UTF-16 name, speed, step count and each step's low and high byte."""
    body = b""
    total = len(items)
    for name, speed, masks in items:
        units = name.encode("utf-16-le")
        body += struct.pack("<i", len(name)) + units + bytes((speed, len(masks)))
        total += len(name) + sum(ord(ch) for ch in name) + speed + len(masks)
        for m in masks:
            body += bytes((m & 0xFF, m >> 8))
            total += (m & 0xFF) + (m >> 8)
    return struct.pack("<Ii", total & 0xFFFFFFFF, len(items)) + body


STARTER_ITEMS = [
    ("Chase", 2, [1 << i for i in range(10)]),
    ("Blink", 4, [0x3FF, 0x000]),
    ("Halves", 3, [0x01F, 0x3E0]),
    ("Pulse", 1, [0x000, 0x084, 0x1CE, 0x3FF, 0x1CE, 0x084]),
]


@asset(OUT + "krlcebase.pif")
def starter_base_file(path):
    with open(path, "wb") as f:
        f.write(base_file_bytes(STARTER_ITEMS))
