"""The voltage calibration tool's art: its frame (head with a voltage meter,
body strip, tail; the frame parts of assets_configuration_tool) and the
program icon. It has no frame buttons.

Resources land in calibration_tool/res.
"""

import functools
import math

from artkit import ACCENT, ACCENT_DEEP, METAL_LIGHT, SHADOW, TEXT, frame_bitmaps, icon_disc, mix, write_ico
from assetreg import asset
from assets_configuration_tool import body_canvas, head_canvas, tail_canvas

RES = "calibration_tool/res/"


def meter_display(c, x0, y0, x1, y1):
    cy = (y0 + y1) / 2.0
    # a regulated rail: a ripple settling onto its set line
    c.line(x0 + 90, cy, x1 - 10, cy, 1.0, ACCENT_DEEP, 0.45)
    pts = []
    for i in range(161):
        s = i / 160.0
        x = x0 + 90 + (x1 - x0 - 100) * s
        pts.append((x, cy - 13.0 * math.exp(-4.0 * s) * math.sin(s * 40.0)))
    for (xa, ya), (xb, yb) in zip(pts, pts[1:]):
        c.line(xa, ya, xb, yb, 4.0, ACCENT, 0.12)
    for (xa, ya), (xb, yb) in zip(pts, pts[1:]):
        c.line(xa, ya, xb, yb, 1.6, mix(ACCENT, TEXT, 0.25), 0.95)
    # a small dial with its needle at the set point
    mx, my, r = x0 + 42, y1 - 6, 30.0
    for i in range(9):
        a = math.radians(-150 + i * 15.0)
        c.line(mx + (r - 6) * math.cos(a), my + (r - 6) * math.sin(a), mx + r * math.cos(a), my + r * math.sin(a),
               1.2, mix(METAL_LIGHT, ACCENT, i / 8.0), 0.9)
    a = math.radians(-78)
    c.line(mx, my, mx + (r - 4) * math.cos(a), my + (r - 4) * math.sin(a), 1.8, TEXT)
    c.circle(mx, my, 3.0, ACCENT)


@functools.lru_cache(maxsize=1)
def vestrel_head():
    return head_canvas(meter_display)


for _name, _write in frame_bitmaps(vestrel_head, body_canvas, tail_canvas):
    asset(RES + _name)(_write)


def icon_canvas(size):
    c, cx, cy, r = icon_disc(size)
    # a lightning bolt over a settling wave
    s = size / 32.0
    bolt = [(17, 5), (9, 17), (15, 17), (13, 27), (23, 13), (17, 13), (20, 5)]
    c.polygon([(x * s + 0.8, y * s + 1.0) for x, y in bolt], SHADOW, 0.5, samples=3)
    c.polygon([(x * s, y * s) for x, y in bolt], ACCENT, samples=3)
    return c


@asset(RES + "Vestrel.ico")
def icon(path):
    write_ico(path, [icon_canvas(32), icon_canvas(16)])
