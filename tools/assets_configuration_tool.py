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

from artkit import (ACCENT, ACCENT_DEEP, METAL_DARK, METAL_LIGHT, METAL_MID, SHADOW, TEXT, Canvas, body_strip,
                    clamp01, display_glass, fill_shape, frame_bitmaps, frame_buttons, frame_column, head_metal,
                    icon_disc, mix, rounded_rect_coverage, status_light, tail_band, title_band, vents, write_ico)
from assetreg import asset

W = 532
HEAD_H = 113
TAIL_H = 91
EDGE_L, EDGE_R = 21, 503     # the body's visible columns
DISPLAY = (48.0, 20.0, 484.0, 66.0)

RES = "configuration_tool/res/"


def brushed(x):
    t = (x - EDGE_L) / float(EDGE_R - EDGE_L)
    return mix(mix(METAL_MID, METAL_DARK, 0.45), METAL_DARK, 0.5 * t * t)


def body_colour(x):
    """One column of the body: bevelled edges around brushed dark metal."""
    return frame_column(x, 0.25, brushed)


def body_canvas():
    return body_strip(body_colour)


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

    fill_shape(c, alpha, head_metal(lambda x: body_colour(x) if EDGE_L <= x < EDGE_R else METAL_MID))
    # the cap's rim: light along the top, dark under its ends
    c.ring_rect(0.0, 0.0, W, HEAD_CAP + 60.0, CAP_CORNER, 1.6, METAL_LIGHT, 0.85)
    for x0, x1 in ((0.0, EDGE_L + 2.0), (EDGE_R - 2.0, W)):
        c.line(x0 + 6, HEAD_CAP - 1.0, x1, HEAD_CAP - 1.0, 1.6, SHADOW, 0.6)
    # the column's bevel where it leaves the cap
    c.line(EDGE_L + 0.5, HEAD_CAP - 2.0, EDGE_L + 0.5, HEAD_H, 1.0, METAL_LIGHT, 0.5)
    c.line(EDGE_R - 1.0, HEAD_CAP - 2.0, EDGE_R - 1.0, HEAD_H, 1.0, SHADOW, 0.5)

    display_glass(c, *DISPLAY, lambda c: paint_display(c, *DISPLAY))

    title_band(c)
    clip(c, alpha)
    return c


def tail_canvas():
    """The tail: the body's column ending in a full-width cap."""
    c = Canvas(W, TAIL_H)

    def alpha(x, y):
        return shape_alpha(x, y, TAIL_CAP, TAIL_H, -10.0, 50.0)

    fill_shape(c, alpha, lambda x, y: mix(body_colour(x) if EDGE_L <= x < EDGE_R else METAL_MID, METAL_DARK,
                                          0.5 * (y / float(TAIL_H))))
    c.ring_rect(0.0, TAIL_CAP - 60.0, W, TAIL_H, CAP_CORNER, 1.4, mix(METAL_LIGHT, METAL_DARK, 0.3), 0.8)
    for x0, x1 in ((0.0, EDGE_L + 2.0), (EDGE_R - 2.0, W)):
        c.line(x0 + 6, TAIL_CAP + 0.5, x1, TAIL_CAP + 0.5, 1.2, METAL_LIGHT, 0.45)
    tail_band(c, TAIL_H - 34.0, 0.5)
    vents(c, 7, EDGE_L + 40, 14, TAIL_H - 22.0, TAIL_H - 14.0)
    status_light(c, TAIL_H - 18.0, ACCENT, ACCENT_DEEP)
    clip(c, alpha)
    return c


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


for _name, _write in frame_bitmaps(config_head, body_canvas, tail_canvas):
    asset(RES + _name)(_write)
for _name, _write in frame_buttons(config_head, kinds=("close", "min"), pressed_ink=mix(TEXT, METAL_LIGHT, 0.3)):
    asset(RES + _name)(_write)


def icon_canvas(size):
    c, cx, cy, r = icon_disc(size)
    power_glyph(c, cx, cy + size * 0.04, size * 0.27, ACCENT, 1.0, max(1.4, size / 11.0))
    return c


@asset(RES + "Kvcxhncfg.ico")
def icon(path):
    write_ico(path, [icon_canvas(32), icon_canvas(16)])


# ---- fixtures ------------------------------------------------------------------------

def job_file(application, parameters, working_directory, comment, flags):
    """A Task Scheduler 1.0 work item (.job) with one log-on trigger from
    2005-01-01, as the scheduler keeps one in its task folder: the fixed-length
    part, then the running instance count, the texts (length in characters
    with the terminating null, then UTF-16LE), user and reserved data and the
    triggers."""
    import struct

    def text(s):
        units = (s + "\0").encode("utf-16-le")
        return struct.pack("<H", len(units) // 2) + units

    variable = struct.pack("<H", 0)                     # running instances
    variable += text(application) + text(parameters) + text(working_directory)
    variable += text("") + text(comment)               # author, comment
    variable += struct.pack("<H", 0)                     # no user data
    variable += struct.pack("<HII", 8, 0, 0)             # reserved: start error, task flags
    trigger_offset = 0x44 + len(variable)
    # Size 48, from 2005-01-01, no end, 00:00, no duration, interval or flags,
    # type 7 (at log-on).
    trigger = struct.pack("<HHHHHHHHHHIIIIHHHHHH", 48, 0, 2005, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0)
    variable += struct.pack("<H", 1) + trigger
    fixed = struct.pack("<HH16sHHHHHHIIIII8H",
                        0x0601, 1,                        # product and file version
                        bytes(range(16)),                 # job id
                        0x46, trigger_offset,             # where the texts and the triggers start
                        0, 0, 10, 10,                     # no retries; idle deadline and wait
                        0x20, 72 * 3600 * 1000,           # normal priority, 72 h at most
                        0, 0x00041303, flags,             # exit code, "has not run", flags
                        0, 0, 0, 0, 0, 0, 0, 0)           # never run
    assert len(fixed) == 0x44
    return fixed + variable


def _write_job(data, path):
    with open(path, "wb") as f:
        f.write(data)


# The log-on task of a configuration tool that ran while the scheduler's
# service was on; the tests put it under the current user's task name.
asset("fixtures/tasks/logon.job")(functools.partial(_write_job, job_file(
    "C:\\Program Files\\Korvane\\HaldenPanel2\\KRAppLoader.exe", "-AutoRun",
    "C:\\Program Files\\Korvane\\HaldenPanel2",
    "This task is used for \"Halden Panel\" auto executes when system logged on.", 0x2000)))
