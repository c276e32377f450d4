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

from artkit import ACCENT, ACCENT_DEEP, METAL_DARK, METAL_LIGHT, METAL_MID, TEXT, Canvas, clamp01, mix
from assetreg import asset
from assets_monitor_tool import (BACKDROP, CORNER, KEY_WHITE, SHADOW, frame_outline, smoothstep, write_ico,
                                 write_keyed_bmp, write_opaque_bmp)

W = 532
HEAD_H = 113
TAIL_H = 91
EDGE_L, EDGE_R = 21, 503          # the body's visible columns
FIELD_L, FIELD_R = 48, 472        # the recessed field behind viewer, sliders and lists
FIELD = (0.075, 0.085, 0.100)
WARM = (1.0, 0.55, 0.12)          # the overclocking accent, used sparingly
DIM = (0.32, 0.35, 0.39)

RES = "overclocking_tool/res/"
SKIN = "overclocking_tool/Skin/"


# --- the body row ----------------------------------------------------------------------

def body_colour(x):
    if x < EDGE_L or x >= EDGE_R:
        return METAL_DARK
    if x < EDGE_L + 2:
        return mix(METAL_LIGHT, METAL_MID, 0.25 * (x - EDGE_L))
    if x >= EDGE_R - 2:
        return mix(METAL_DARK, SHADOW, 0.35)
    if FIELD_L <= x < FIELD_R:
        return FIELD
    if x == FIELD_L - 1:
        return mix(FIELD, SHADOW, 0.5)
    if x == FIELD_L - 2:
        return mix(METAL_MID, SHADOW, 0.25)
    if x == FIELD_R:
        return mix(METAL_MID, METAL_LIGHT, 0.55)
    if x == FIELD_R + 1:
        return mix(METAL_MID, ACCENT_DEEP, 0.35)
    t = abs((x - (EDGE_L + EDGE_R) / 2.0) / ((EDGE_R - EDGE_L) / 2.0))
    return mix(METAL_MID, METAL_DARK, 0.2 + 0.4 * t)


@asset(RES + "frame_body.bmp")
def frame_body(path):
    c = Canvas(W, 1)
    for x in range(W):
        col = body_colour(x)
        c.set(x, 0, (col[0], col[1], col[2], 1.0))
    write_opaque_bmp(c, path)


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


@functools.lru_cache(maxsize=1)
def head_canvas():
    c = Canvas(W, HEAD_H)
    shape = frame_outline(c, 4.0, HEAD_H, True)

    def paint(x, y):
        t = y / float(HEAD_H)
        col = body_colour(int(x))
        if FIELD_L - 2 <= x < FIELD_R + 2:
            col = mix(METAL_MID, METAL_DARK, 0.3)
        top = mix(mix(METAL_MID, METAL_LIGHT, 0.25), col, smoothstep(0.0, 0.55, t))
        grain = 0.010 * math.sin(y * 1.7 + math.sin(x * 0.05) * 3.0)
        return tuple(clamp01(v + grain) for v in top)

    for y in range(HEAD_H):
        for x in range(W):
            a = shape(x + 0.5, y + 0.5)
            if a > 0.0:
                c.set(x, y, list(paint(x + 0.5, y + 0.5)) + [a])
    c.ring_rect(EDGE_L, 4.0, EDGE_R, HEAD_H + CORNER * 2, CORNER, 1.6, METAL_LIGHT, 0.85)

    # the display: a clock signal whose period shortens from left to right
    dx0, dy0, dx1, dy1 = 48.0, 20.0, 436.0, 66.0
    c.rounded_rect(dx0 - 1, dy0 - 1, dx1 + 1, dy1 + 1, 9.0, mix(METAL_LIGHT, METAL_MID, 0.4), 0.9)
    c.rounded_rect(dx0, dy0, dx1, dy1, 8.0, (0.035, 0.045, 0.06))
    for gx in range(int(dx0) + 18, int(dx1), 24):
        c.line(gx, dy0 + 4, gx, dy1 - 4, 1.0, ACCENT_DEEP, 0.22)
    for gy in (dy0 + 12, (dy0 + dy1) / 2.0, dy1 - 12):
        c.line(dx0 + 6, gy, dx1 - 6, gy, 1.0, ACCENT_DEEP, 0.22)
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
    c.rounded_rect(dx0 + 4, dy0 + 2, dx1 - 4, dy0 + 9, 4.0, TEXT, 0.05)
    tachometer(c, 462.0, 43.0, 24.0)

    # the title band and its separator
    c.line(EDGE_L + 14, 74.0, EDGE_R - 14, 74.0, 1.0, SHADOW, 0.45)
    c.line(EDGE_L + 14, 75.0, EDGE_R - 14, 75.0, 1.0, METAL_LIGHT, 0.25)

    # the recessed field begins below the title
    c.rounded_rect(FIELD_L - 2, 104.0, FIELD_R + 2, HEAD_H + 20, 6.0, mix(METAL_MID, SHADOW, 0.25))
    c.rounded_rect(FIELD_L, 105.0, FIELD_R, HEAD_H + 20, 5.0, FIELD)
    c.line(FIELD_L + 6, 106.0, FIELD_R - 6, 106.0, 1.0, ACCENT, 0.35)
    return c


@asset(RES + "frame_head.bmp")
def frame_head(path):
    write_keyed_bmp(head_canvas(), path, KEY_WHITE)


# --- foot ------------------------------------------------------------------------------

@asset(RES + "frame_tail.bmp")
def frame_tail(path):
    c = Canvas(W, TAIL_H)
    shape = frame_outline(c, 0.0, TAIL_H - 4.0, False)
    for y in range(TAIL_H):
        t = y / float(TAIL_H)
        for x in range(W):
            a = shape(x + 0.5, y + 0.5)
            if a <= 0.0:
                continue
            if FIELD_L - 2 <= x < FIELD_R + 2:
                col = mix(METAL_MID, METAL_DARK, 0.3 + 0.4 * t)
            else:
                col = mix(body_colour(x), METAL_DARK, 0.5 * t)
            c.set(x, y, [col[0], col[1], col[2], a])
    # the field closes a few rows down, just under the Apply button
    c.rounded_rect(FIELD_L - 2, -20.0, FIELD_R + 2, 6.0, 6.0, mix(METAL_MID, METAL_LIGHT, 0.35))
    c.rounded_rect(FIELD_L, -20.0, FIELD_R, 4.0, 5.0, FIELD)
    c.line(EDGE_L + 24, TAIL_H - 26.0, EDGE_R - 24, TAIL_H - 26.0, 1.2, ACCENT, 0.55)
    c.line(EDGE_L + 24, TAIL_H - 25.0, EDGE_R - 24, TAIL_H - 25.0, 1.0, SHADOW, 0.35)
    for i in range(9):
        x = EDGE_L + 40 + i * 14
        c.rounded_rect(x, TAIL_H - 18.0, x + 8, TAIL_H - 10.0, 3.0, (0.03, 0.035, 0.045))
    c.circle(EDGE_R - 46, TAIL_H - 14.0, 3.2, WARM, 0.9)
    c.ring(EDGE_R - 46, TAIL_H - 14.0, 6.0, 1.2, mix(WARM, SHADOW, 0.4), 0.8)
    write_keyed_bmp(c, path, KEY_WHITE)


# --- frame buttons (16 x 16, over the head) ----------------------------------------------

def head_patch(x0, y0, w, h):
    head = head_canvas()
    c = Canvas(w, h)
    for y in range(h):
        for x in range(w):
            p = head.get(x0 + x, y0 + y)
            col = mix(BACKDROP, p[:3], p[3])
            c.set(x, y, [col[0], col[1], col[2], 1.0])
    return c


def frame_button(kind, state, path):
    c = head_patch(460 if kind == "hide" else 441, 80, 16, 16)
    cx = cy = 8.0
    hover = state == "hover"
    pressed = state == "pressed"
    c.circle(cx, cy + 0.6, 7.4, SHADOW, 0.45)
    c.circle(cx, cy, 7.0, METAL_DARK if pressed else mix(METAL_MID, METAL_DARK, 0.5))
    c.ring(cx, cy, 7.0, 1.1, ACCENT if hover else METAL_LIGHT, 0.95 if hover else 0.8)
    ink = ACCENT if hover else (mix(TEXT, DIM, 0.3) if pressed else TEXT)
    o = 0.6 if pressed else 0.0
    if kind == "hide":
        c.line(5.2 + o, 5.2 + o, 10.8 + o, 10.8 + o, 1.6, ink)
        c.line(10.8 + o, 5.2 + o, 5.2 + o, 10.8 + o, 1.6, ink)
    else:
        c.line(4.8 + o, 10.0 + o, 11.2 + o, 10.0 + o, 1.7, ink)
    write_opaque_bmp(c, path)


for _kind in ("hide", "min"):
    for _state in ("normal", "hover", "pressed"):
        asset(RES + "%s_%s.bmp" % (_kind, _state))(functools.partial(frame_button, _kind, _state))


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
    c = Canvas(size, size)
    cx = cy = size / 2.0
    r = size / 2.0 - 1.0
    c.circle(cx, cy, r, lambda x, y: mix((0.34, 0.37, 0.41), METAL_DARK, clamp01((y - cy + r) / (2 * r))))
    c.ring(cx, cy, r, max(1.0, size / 20.0), METAL_LIGHT, 0.9)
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
