"""The configuration tool's art: a short skinned frame (head, body strip,
tail), the close and minimise buttons and the program icon. The frame parts
are also the base of the voltage calibration tool's frame
(assets_calibration_tool).

The frame bitmaps are resources cut to a window region: white is their
transparent key, so no visible pixel is white. The body stays plain dark
metal: the window draws its group box frames, the check box label and the
version line over it in light colours.

Resources land in configuration_tool/res.
"""

import functools
import math

from artkit import ACCENT, ACCENT_DEEP, METAL_DARK, METAL_LIGHT, METAL_MID, TEXT, Canvas, clamp01, mix, \
    rounded_rect_coverage
from assetreg import asset
from assets_monitor_tool import BACKDROP, KEY_WHITE, SHADOW, write_ico, write_keyed_bmp, write_opaque_bmp

W = 532
HEAD_H = 113
TAIL_H = 91
EDGE_L, EDGE_R = 21, 503     # the body's visible columns
DISPLAY = (48.0, 20.0, 484.0, 66.0)
GLASS = (0.035, 0.045, 0.06)

RES = "configuration_tool/res/"


def body_colour(x):
    """One column of the body: bevelled edges around brushed dark metal."""
    if x < EDGE_L or x >= EDGE_R:
        return METAL_DARK
    if x < EDGE_L + 2:
        return mix(METAL_LIGHT, METAL_MID, 0.25 * (x - EDGE_L))
    if x >= EDGE_R - 2:
        return mix(METAL_DARK, SHADOW, 0.35)
    t = (x - EDGE_L) / float(EDGE_R - EDGE_L)
    return mix(mix(METAL_MID, METAL_DARK, 0.45), METAL_DARK, 0.5 * t * t)


def body_canvas():
    c = Canvas(W, 1)
    for x in range(W):
        col = body_colour(x)
        c.set(x, 0, (col[0], col[1], col[2], 1.0))
    return c


CAP_CORNER = 20.0
HEAD_CAP = 100.0    # the head's cap spans the full width down to here
TAIL_CAP = 14.0     # the tail's cap starts here


def shape_alpha(x, y, cap_top, cap_bottom, column_top, column_bottom):
    """A full-width cap with rounded corners joined to the body's column."""
    cap = rounded_rect_coverage(x, y, 0.0, cap_top, W, cap_bottom, CAP_CORNER)
    column = rounded_rect_coverage(x, y, EDGE_L, column_top, EDGE_R, column_bottom, 0.0)
    return max(cap, column)


def clip(c, alpha):
    """Nothing outside the shape: lines drawn along its edge stay inside."""
    for y in range(c.h):
        for x in range(c.w):
            p = c.get(x, y)
            a = alpha(x + 0.5, y + 0.5)
            if p[3] > a:
                c.set(x, y, [p[0], p[1], p[2], a])


def head_canvas(paint_display):
    """The head: a full-width cap with a recessed display strip that
    paint_display(c, x0, y0, x1, y1) fills, and the band the window writes
    its title into, over the top of the body's column."""
    c = Canvas(W, HEAD_H)

    def alpha(x, y):
        return shape_alpha(x, y, 0.0, HEAD_CAP, 40.0, HEAD_H + 10.0)

    def paint(x, y):
        t = y / float(HEAD_H)
        col = body_colour(int(x)) if EDGE_L <= x < EDGE_R else METAL_MID
        s = clamp01(t / 0.55)
        top = mix(mix(METAL_MID, METAL_LIGHT, 0.25), col, s * s * (3 - 2 * s))
        grain = 0.010 * math.sin(y * 1.7 + math.sin(x * 0.05) * 3.0)
        return tuple(clamp01(v + grain) for v in top)

    for y in range(HEAD_H):
        for x in range(W):
            a = alpha(x + 0.5, y + 0.5)
            if a > 0.0:
                c.set(x, y, list(paint(x + 0.5, y + 0.5)) + [a])
    # the cap's rim: light along the top, dark under its ends
    c.ring_rect(0.0, 0.0, W, HEAD_CAP + 60.0, CAP_CORNER, 1.6, METAL_LIGHT, 0.85)
    for x0, x1 in ((0.0, EDGE_L + 2.0), (EDGE_R - 2.0, W)):
        c.line(x0 + 6, HEAD_CAP - 1.0, x1, HEAD_CAP - 1.0, 1.6, SHADOW, 0.6)
    # the column's bevel where it leaves the cap
    c.line(EDGE_L + 0.5, HEAD_CAP - 2.0, EDGE_L + 0.5, HEAD_H, 1.0, METAL_LIGHT, 0.5)
    c.line(EDGE_R - 1.0, HEAD_CAP - 2.0, EDGE_R - 1.0, HEAD_H, 1.0, SHADOW, 0.5)

    x0, y0, x1, y1 = DISPLAY
    c.rounded_rect(x0 - 1, y0 - 1, x1 + 1, y1 + 1, 9.0, mix(METAL_LIGHT, METAL_MID, 0.4), 0.9)
    c.rounded_rect(x0, y0, x1, y1, 8.0, GLASS)
    paint_display(c, x0, y0, x1, y1)
    c.rounded_rect(x0 + 4, y0 + 2, x1 - 4, y0 + 9, 4.0, TEXT, 0.05)

    # the title band and its separator
    c.line(EDGE_L + 14, 74.0, EDGE_R - 14, 74.0, 1.0, SHADOW, 0.45)
    c.line(EDGE_L + 14, 75.0, EDGE_R - 14, 75.0, 1.0, METAL_LIGHT, 0.25)
    clip(c, alpha)
    return c


def tail_canvas():
    """The tail: the body's column ending in a full-width cap."""
    c = Canvas(W, TAIL_H)

    def alpha(x, y):
        return shape_alpha(x, y, TAIL_CAP, TAIL_H, -10.0, 50.0)

    for y in range(TAIL_H):
        t = y / float(TAIL_H)
        for x in range(W):
            a = alpha(x + 0.5, y + 0.5)
            if a <= 0.0:
                continue
            col = body_colour(x) if EDGE_L <= x < EDGE_R else METAL_MID
            col = mix(col, METAL_DARK, 0.5 * t)
            c.set(x, y, [col[0], col[1], col[2], a])
    c.ring_rect(0.0, TAIL_CAP - 60.0, W, TAIL_H, CAP_CORNER, 1.4, mix(METAL_LIGHT, METAL_DARK, 0.3), 0.8)
    for x0, x1 in ((0.0, EDGE_L + 2.0), (EDGE_R - 2.0, W)):
        c.line(x0 + 6, TAIL_CAP + 0.5, x1, TAIL_CAP + 0.5, 1.2, METAL_LIGHT, 0.45)
    c.line(EDGE_L + 24, TAIL_H - 34.0, EDGE_R - 24, TAIL_H - 34.0, 1.2, ACCENT, 0.5)
    c.line(EDGE_L + 24, TAIL_H - 33.0, EDGE_R - 24, TAIL_H - 33.0, 1.0, SHADOW, 0.35)
    for i in range(7):
        x = EDGE_L + 40 + i * 14
        c.rounded_rect(x, TAIL_H - 22.0, x + 8, TAIL_H - 14.0, 3.0, (0.03, 0.035, 0.045))
    c.circle(EDGE_R - 46, TAIL_H - 18.0, 3.2, ACCENT, 0.9)
    c.ring(EDGE_R - 46, TAIL_H - 18.0, 6.0, 1.2, ACCENT_DEEP, 0.8)
    clip(c, alpha)
    return c


def frame_button(head, kind, state, path):
    """A 16 x 16 round button over the head's pixels at its place."""
    x0 = 460 if kind == "close" else 441
    c = Canvas(16, 16)
    for y in range(16):
        for x in range(16):
            p = head.get(x0 + x, 80 + y)
            col = mix(BACKDROP, p[:3], p[3])
            c.set(x, y, [col[0], col[1], col[2], 1.0])
    hover = state == "hover"
    pressed = state == "pressed"
    c.circle(8.0, 8.6, 7.4, SHADOW, 0.45)
    c.circle(8.0, 8.0, 7.0, METAL_DARK if pressed else mix(METAL_MID, METAL_DARK, 0.5))
    c.ring(8.0, 8.0, 7.0, 1.1, ACCENT if hover else METAL_LIGHT, 0.95 if hover else 0.8)
    ink = ACCENT if hover else (mix(TEXT, METAL_LIGHT, 0.3) if pressed else TEXT)
    o = 0.6 if pressed else 0.0
    if kind == "close":
        c.line(5.2 + o, 5.2 + o, 10.8 + o, 10.8 + o, 1.6, ink)
        c.line(10.8 + o, 5.2 + o, 5.2 + o, 10.8 + o, 1.6, ink)
    else:
        c.line(4.8 + o, 10.0 + o, 11.2 + o, 10.0 + o, 1.7, ink)
    write_opaque_bmp(c, path)


# --- this tool's picture: the panel starting at log-on -----------------------------------

def power_glyph(c, cx, cy, r, colour, alpha=1.0, width=2.4):
    """The power symbol: an open ring with a bar through its gap."""
    for i in range(60):
        a0 = math.radians(40 + i * (280.0 / 60))
        a1 = math.radians(40 + (i + 1) * (280.0 / 60))
        c.line(cx + r * math.sin(a0), cy - r * math.cos(a0), cx + r * math.sin(a1), cy - r * math.cos(a1), width,
               colour, alpha)
    c.line(cx, cy - r - 2.0, cx, cy - 1.0, width, colour, alpha)


def start_display(c, x0, y0, x1, y1):
    cy = (y0 + y1) / 2.0
    # a row of boot stages lighting up, leading to the power symbol
    for gx in range(int(x0) + 18, int(x1), 24):
        c.line(gx, y0 + 4, gx, y1 - 4, 1.0, ACCENT_DEEP, 0.18)
    power_glyph(c, x0 + 40, cy + 1, 13.0, ACCENT, 0.25, 6.0)
    power_glyph(c, x0 + 40, cy + 1, 13.0, mix(ACCENT, TEXT, 0.2))
    for i in range(11):
        x = x0 + 80 + i * 28
        level = clamp01((i + 1) / 9.0)
        c.rounded_rect(x, cy - 6, x + 20, cy + 6, 3.0, mix(ACCENT_DEEP, ACCENT, level), 0.25 + 0.7 * level)
    # and the panel starts
    ax = x1 - 40
    c.polygon([(ax, cy - 11), (ax + 18, cy), (ax, cy + 11)], mix(ACCENT, TEXT, 0.3), samples=3)


@functools.lru_cache(maxsize=1)
def config_head():
    return head_canvas(start_display)


@asset(RES + "frame_head.bmp")
def frame_head(path):
    write_keyed_bmp(config_head(), path, KEY_WHITE)


@asset(RES + "frame_body.bmp")
def frame_body(path):
    write_opaque_bmp(body_canvas(), path)


@asset(RES + "frame_tail.bmp")
def frame_tail(path):
    write_keyed_bmp(tail_canvas(), path, KEY_WHITE)


def _config_button(kind, state, path):
    frame_button(config_head(), kind, state, path)


for _kind in ("close", "min"):
    for _state in ("normal", "hover", "pressed"):
        asset(RES + "%s_%s.bmp" % (_kind, _state))(functools.partial(_config_button, _kind, _state))


def icon_canvas(size):
    c = Canvas(size, size)
    cx = cy = size / 2.0
    r = size / 2.0 - 1.0
    c.circle(cx, cy, r, lambda x, y: mix((0.34, 0.37, 0.41), METAL_DARK, clamp01((y - cy + r) / (2 * r))))
    c.ring(cx, cy, r, max(1.0, size / 20.0), METAL_LIGHT, 0.9)
    power_glyph(c, cx, cy + size * 0.04, size * 0.27, ACCENT, 1.0, max(1.4, size / 11.0))
    return c


@asset(RES + "Kvcxhncfg.ico")
def icon(path):
    write_ico(path, [icon_canvas(32), icon_canvas(16)])
