"""The profile store tool's skin: four PNG resources (8-bit RGBA) and the icon.

  title.png   700 x 25  the title bar; its alpha cuts the top of the window:
                        rounded outer corners and a lowered right shoulder
  body.png    700 x 1   one row stretched over the body
  bottom.png  700 x 1   the bottom line
  banner.png  700 x 85  the banner: eight flash cells beside the name

Everything lands in profile_tool/ of the asset folder.
"""

import math

from artkit import ACCENT, ACCENT_DEEP, METAL_DARK, METAL_LIGHT, METAL_MID, TEXT, Canvas, clamp01, mix, write_ico
from assetreg import asset

OUT = "profile_tool/"
W = 700
TITLE_H = 25
SHOULDER_X = 520       # right of this the title bar is only SHOULDER_H tall
SHOULDER_H = 12
CORNER = 9.0


def title_alpha(x, y):
    """Coverage of the title bar's shape at pixel centre (x, y)."""
    slope = 14.0
    low = TITLE_H - SHOULDER_H   # the top of the right shoulder
    if x <= SHOULDER_X:
        top = 0.0
    elif x >= SHOULDER_X + slope:
        top = low
    else:
        top = (x - SHOULDER_X) / slope * low
    a = clamp01(y - top + 0.5)
    if x < CORNER and y < CORNER:
        a = min(a, clamp01(CORNER - math.hypot(x - CORNER, y - CORNER) + 0.5))
    if x > W - CORNER and y < low + CORNER:
        a = min(a, clamp01(CORNER - math.hypot(x - (W - CORNER), y - (low + CORNER)) + 0.5))
    return a


@asset(OUT + "title.png")
def title(path):
    c = Canvas(W, TITLE_H)
    c.brushed_metal(41, base=mix(METAL_MID, METAL_LIGHT, 0.35), dark=METAL_DARK, alpha_fn=title_alpha)
    # a bright rim along the top edge of the shape
    for x in range(W):
        for y in range(TITLE_H):
            a = title_alpha(x + 0.5, y + 0.5)
            above = title_alpha(x + 0.5, y - 1.5)
            if a > 0.5 and above < 0.5:
                c.blend(x, y, METAL_LIGHT, 0.7)
    c.text("OC DECK UTILITY", 16, 7, 11, TEXT, weight=1.5)
    # the accent that runs into the shoulder
    c.line(200, 20.5, SHOULDER_X - 6, 20.5, 1.4, ACCENT, 0.85)
    c.line(SHOULDER_X + 20, 20.5, W - 24, 20.5, 1.4, ACCENT_DEEP, 0.85)
    for i in range(3):
        c.circle(W - 60 + i * 14, 18.5, 2.6, ACCENT if i == 0 else METAL_LIGHT, 0.9)
    c.write_png(path)


def body_colour(x):
    """One column of the body: bevelled edges around a dark field."""
    if x < 1 or x >= W - 1:
        return METAL_LIGHT
    if x < 3 or x >= W - 3:
        return mix(METAL_MID, METAL_LIGHT, 0.4)
    t = abs(x - W / 2.0) / (W / 2.0)
    return mix(mix(METAL_MID, METAL_DARK, 0.35), METAL_DARK, t * t)


@asset(OUT + "body.png")
def body(path):
    c = Canvas(W, 1)
    for x in range(W):
        c.set(x, 0, list(body_colour(x)) + [1.0])
    c.write_png(path)


@asset(OUT + "bottom.png")
def bottom(path):
    c = Canvas(W, 1)
    for x in range(W):
        edge = min(x, W - 1 - x)
        c.set(x, 0, list(mix(ACCENT_DEEP, METAL_LIGHT, clamp01(1.0 - edge / 40.0))) + [1.0])
    c.write_png(path)


def flash_cell(c, x0, y0, used):
    """One slot of the flash chip: a small cell with a lit top when used."""
    c.rounded_rect(x0, y0, x0 + 26, y0 + 40, 3.0, mix(METAL_LIGHT, METAL_MID, 0.5), 0.9)
    c.rounded_rect(x0 + 1, y0 + 1, x0 + 25, y0 + 39, 2.5, (0.05, 0.06, 0.08))
    if used:
        c.rounded_rect(x0 + 4, y0 + 4, x0 + 22, y0 + 14, 2.0, ACCENT, 0.9)
        c.rounded_rect(x0 + 3, y0 + 3, x0 + 23, y0 + 15, 2.5, ACCENT, 0.2)
    for k in range(3):
        c.line(x0 + 5, y0 + 21 + 6 * k, x0 + 21, y0 + 21 + 6 * k, 1.0, METAL_LIGHT, 0.35)


@asset(OUT + "banner.png")
def banner(path):
    h = 85
    c = Canvas(W, h)
    c.brushed_metal(43, base=(0.13, 0.145, 0.17), dark=(0.06, 0.065, 0.075))
    # a soft glow behind the chip
    cx, cy = 175.0, 42.0
    c.shade(0, 0, 380, h, lambda x, y: (ACCENT_DEEP, 0.28 * math.exp(-((x - cx) ** 2 / 9000.0 + (y - cy) ** 2 / 900.0))))
    # the chip body with eight cells and its pins
    c.rounded_rect(40, 12, 310, 74, 6.0, mix(METAL_LIGHT, METAL_MID, 0.3))
    c.rounded_rect(42, 14, 308, 72, 5.0, (0.08, 0.09, 0.11))
    for k in range(8):
        flash_cell(c, 50 + k * 32, 23, k in (0, 2, 3, 6))
    for k in range(17):
        x = 48 + k * 15.5
        c.line(x, 5, x, 12, 2.0, METAL_LIGHT, 0.7)
        c.line(x, 74, x, 81, 2.0, METAL_LIGHT, 0.7)
    # the name
    c.text("OC DECK", 352, 18, 26, TEXT, weight=3.2)
    c.text("PROFILE STORE", 354, 56, 11, mix(ACCENT, TEXT, 0.3), weight=1.4)
    c.line(352, 50, 660, 50, 1.2, ACCENT, 0.8)
    c.write_png(path)


def icon_canvas(size):
    c = Canvas(size, size)
    s = size / 32.0
    c.rounded_rect(3 * s, 5 * s, 29 * s, 27 * s, 3 * s, mix(METAL_LIGHT, METAL_MID, 0.3))
    c.rounded_rect(4 * s, 6 * s, 28 * s, 26 * s, 2.5 * s, METAL_DARK)
    for k in range(4):
        x0 = (6 + k * 5.5) * s
        lit = k != 2
        c.rounded_rect(x0, 9 * s, x0 + 4 * s, 23 * s, 1.0 * s, ACCENT if lit else METAL_MID, 0.95)
    for k in range(6):
        x = (6 + k * 4) * s
        c.line(x, 1.5 * s, x, 5 * s, max(1.0, 1.4 * s), METAL_LIGHT, 0.8)
        c.line(x, 27 * s, x, 30.5 * s, max(1.0, 1.4 * s), METAL_LIGHT, 0.8)
    return c


@asset(OUT + "KvOcDeck.ico")
def icon(path):
    write_ico(path, [icon_canvas(32), icon_canvas(16)])
