"""The overclocking tool's art: the skinned frame (head, body row, foot),
the hide and minimise buttons, the Apply button (normal, hover, pressed,
disabled), the six arrow skins of the sliders and voltage lists, and the
program icon.

The frame bitmaps are resources cut to a window region: white is their
transparent key, so no visible pixel is white. The body row is one pixel
high and stretched down the window; the clock viewer, the sliders and the
voltage lists draw over its recessed field (columns FIELD_L to FIELD_R), so
the arrow skins are drawn fully opaque over that field's colour and look the
same on the dialog and inside the lists.

Resources land in overclocking_tool/res, skins in overclocking_tool/Skin.
"""

import functools
import math

from artkit import (ACCENT, ACCENT_DEEP, DIM, METAL_DARK, METAL_LIGHT, METAL_MID, SHADOW, TEXT, Canvas, body_strip,
                    clamp01, display_glass, display_grid, field_closing, field_opening, frame_bitmaps, frame_buttons,
                    frame_column, frame_head, frame_tail, head_metal, icon_disc, mix, recessed_field_column,
                    smoothstep, status_light, tail_band, title_band, vents, write_ico, write_opaque_bmp)
from assetreg import asset

W = 532
HEAD_H = 113
TAIL_H = 91
EDGE_L, EDGE_R = 21, 503          # the body's visible columns
FIELD_L, FIELD_R = 48, 472        # the recessed field behind viewer, sliders and lists
FIELD = (0.075, 0.085, 0.100)
WARM = (1.0, 0.55, 0.12)          # the overclocking accent, used sparingly

RES = "overclocking_tool/res/"
SKIN = "overclocking_tool/Skin/"


# --- the body row ----------------------------------------------------------------------

def brushed(x):
    t = abs((x - (EDGE_L + EDGE_R) / 2.0) / ((EDGE_R - EDGE_L) / 2.0))
    return mix(METAL_MID, METAL_DARK, 0.2 + 0.4 * t)


def body_colour(x):
    return frame_column(x, 0.25, lambda x: recessed_field_column(x, FIELD_L, FIELD_R, FIELD, brushed))


def body_canvas():
    return body_strip(body_colour)


# --- head ------------------------------------------------------------------------------

def tachometer(c, cx, cy, r):
    """A small rev counter: a dark dial, a scale that warms towards its end
    and a needle well into the upper range."""
    c.circle(cx, cy + 1.0, r + 2.0, SHADOW, 0.5)
    c.circle(cx, cy, r + 1.5, mix(METAL_LIGHT, METAL_MID, 0.4))
    c.circle(cx, cy, r, (0.035, 0.045, 0.06))
    start, end = math.radians(135.0), math.radians(405.0)
    ticks = 24
    for i in range(ticks + 1):
        t = i / float(ticks)
        a = start + (end - start) * t
        inner = r - (7.0 if i % 4 == 0 else 4.0)
        col = mix(ACCENT, WARM, smoothstep(0.6, 0.9, t))
        c.line(cx + inner * math.cos(a), cy + inner * math.sin(a), cx + (r - 2.0) * math.cos(a),
               cy + (r - 2.0) * math.sin(a), 1.4 if i % 4 == 0 else 1.0, col, 0.9)
    needle = start + (end - start) * 0.78
    c.line(cx, cy, cx + (r - 6.0) * math.cos(needle), cy + (r - 6.0) * math.sin(needle), 3.5, WARM, 0.25)
    c.line(cx, cy, cx + (r - 6.0) * math.cos(needle), cy + (r - 6.0) * math.sin(needle), 1.6, WARM)
    c.circle(cx, cy, 3.2, METAL_LIGHT)


def head_column(x):
    return mix(METAL_MID, METAL_DARK, 0.3) if FIELD_L - 2 <= x < FIELD_R + 2 else body_colour(x)


@functools.lru_cache(maxsize=1)
def head_canvas():
    c = frame_head(head_metal(head_column))

    # the display: a clock signal whose period shortens from left to right
    dx0, dy0, dx1, dy1 = 48.0, 20.0, 436.0, 66.0

    def signal(c):
        display_grid(c, dx0, dy0, dx1, dy1)
        hi, lo = dy0 + 12.0, dy1 - 12.0
        x = dx0 + 10.0
        level = lo
        pts = [(x, level)]
        half = 22.0
        while x < dx1 - 12.0:
            x = min(x + half, dx1 - 12.0)
            pts.append((x, level))
            level = hi if level == lo else lo
            pts.append((x, level))
            half = max(6.0, half * 0.93)
        for (xa, ya), (xb, yb) in zip(pts, pts[1:]):
            c.line(xa, ya, xb, yb, 4.0, ACCENT, 0.12)
        for i, ((xa, ya), (xb, yb)) in enumerate(zip(pts, pts[1:])):
            t = clamp01((xa - dx0) / (dx1 - dx0))
            c.line(xa, ya, xb, yb, 1.6, mix(mix(ACCENT, TEXT, 0.25), WARM, smoothstep(0.55, 1.0, t)), 0.95)
    display_glass(c, dx0, dy0, dx1, dy1, signal)
    tachometer(c, 462.0, 43.0, 24.0)

    title_band(c)
    # the recessed field begins below the title
    field_opening(c, FIELD_L, FIELD_R, FIELD)
    return c


# --- foot ------------------------------------------------------------------------------

def foot_canvas():
    def paint(x, y):
        t = y / float(TAIL_H)
        if FIELD_L - 2 <= x < FIELD_R + 2:
            return mix(METAL_MID, METAL_DARK, 0.3 + 0.4 * t)
        return mix(body_colour(x), METAL_DARK, 0.5 * t)
    c = frame_tail(paint)
    # the field closes a few rows down, just under the Apply button
    field_closing(c, FIELD_L, FIELD_R, FIELD)
    tail_band(c, TAIL_H - 26.0)
    vents(c, 9, EDGE_L + 40, 14, TAIL_H - 18.0, TAIL_H - 10.0)
    status_light(c, TAIL_H - 14.0, WARM, mix(WARM, SHADOW, 0.4))
    return c


for _name, _write in frame_bitmaps(head_canvas, body_canvas, foot_canvas):
    asset(RES + _name)(_write)


# --- frame buttons (16 x 16, over the head) ----------------------------------------------

for _name, _write in frame_buttons(head_canvas):
    asset(RES + _name)(_write)


# --- Apply (80 x 28 at (226, 602), the caption drawn by the button) ----------------------

APPLY_W, APPLY_H = 80, 28


def apply_button(state, path):
    # Rows 0-25 lie on the body row, 26-27 on the foot's first rows.
    c = Canvas(APPLY_W, APPLY_H)
    for y in range(APPLY_H):
        for x in range(APPLY_W):
            col = FIELD if y < 26 else mix(METAL_MID, METAL_DARK, 0.3)
            c.set(x, y, [col[0], col[1], col[2], 1.0])
    hover = state == "hover"
    pressed = state == "pressed"
    disabled = state == "disabled"
    c.rounded_rect(1.0, 2.0, APPLY_W - 1.0, APPLY_H - 0.5, 8.0, SHADOW, 0.5)
    top = (0.30, 0.33, 0.37) if not pressed else (0.14, 0.16, 0.19)
    bottom = METAL_DARK if not pressed else (0.07, 0.08, 0.09)
    if disabled:
        top, bottom = mix(top, METAL_DARK, 0.5), mix(bottom, METAL_DARK, 0.5)
    c.rounded_rect(1.0, 1.0, APPLY_W - 1.0, APPLY_H - 2.0, 8.0,
                   lambda x, y: mix(top, bottom, clamp01(y / (APPLY_H - 2.0))))
    edge = DIM if disabled else (WARM if hover else ACCENT_DEEP)
    c.ring_rect(1.0, 1.0, APPLY_W - 1.0, APPLY_H - 2.0, 8.0, 1.4, edge, 0.95)
    if not pressed and not disabled:
        c.rounded_rect(6.0, 3.0, APPLY_W - 6.0, 9.0, 3.0, TEXT, 0.07)
    if hover:
        c.line(12.0, APPLY_H - 5.0, APPLY_W - 12.0, APPLY_H - 5.0, 1.2, WARM, 0.7)
    write_opaque_bmp(c, path)


for _state in ("normal", "hover", "pressed", "disabled"):
    asset(RES + "apply_%s.bmp" % _state)(functools.partial(apply_button, _state))


# --- arrows: 40 x 20 PNG skins, opaque over the field ------------------------------------

def arrow(direction, state, path):
    c = Canvas(40, 20, (FIELD[0], FIELD[1], FIELD[2], 1.0))
    hover = state == "h"
    pressed = state == "c"
    c.rounded_rect(3.0, 2.5, 37.0, 19.5, 6.0, SHADOW, 0.45)
    face = mix(METAL_MID, METAL_DARK, 0.75 if pressed else 0.35)
    c.rounded_rect(3.0, 1.5, 37.0, 18.5, 6.0, face)
    c.ring_rect(3.0, 1.5, 37.0, 18.5, 6.0, 1.0, ACCENT if hover else METAL_LIGHT, 0.9 if hover else 0.55)
    ink = ACCENT if hover and not pressed else (mix(ACCENT, TEXT, 0.4) if pressed else TEXT)
    o = 0.5 if pressed else 0.0
    if direction == "l":
        pts = [(15.0 + o, 10.0 + o), (24.0 + o, 5.0 + o), (24.0 + o, 15.0 + o)]
    else:
        pts = [(25.0 + o, 10.0 + o), (16.0 + o, 5.0 + o), (16.0 + o, 15.0 + o)]
    c.polygon(pts, ink, samples=4)
    c.write_png(path)


for _dir in ("l", "r"):
    for _state in ("n", "h", "c"):
        asset(SKIN + "%sab%s.kch" % (_dir, _state))(functools.partial(arrow, _dir, _state))


# --- icon --------------------------------------------------------------------------------

def icon_canvas(size):
    c, cx, cy, r = icon_disc(size)
    start, end = math.radians(135.0), math.radians(405.0)
    for i in range(7):
        t = i / 6.0
        a = start + (end - start) * t
        c.line(cx + r * 0.62 * math.cos(a), cy + r * 0.62 * math.sin(a), cx + r * 0.82 * math.cos(a),
               cy + r * 0.82 * math.sin(a), max(1.0, size / 16.0), mix(ACCENT, WARM, t))
    needle = start + (end - start) * 0.8
    c.line(cx, cy, cx + r * 0.7 * math.cos(needle), cy + r * 0.7 * math.sin(needle), max(1.2, size / 10.0), WARM)
    c.circle(cx, cy, max(1.5, size / 10.0), METAL_LIGHT)
    return c


@asset(RES + "Overclocking.ico")
def icon(path):
    write_ico(path, [icon_canvas(32), icon_canvas(16)])
