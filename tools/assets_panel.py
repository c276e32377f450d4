"""The control panel's art: the launcher bar's head, body and foot, the 24
frames of each of the six rows, the close button, the boards' start images
and the hover sounds. Everything lands in panel/ (Skin and Sound below it)
at the sizes the panel draws them.

Rows: frames 00-11 grow a round metal button from the idle size to the
hover size; frames 12-23 pulse a cyan glow around the full-size button.
Each row has its own pictogram.
"""

import functools
import math

import artkit
from artkit import (ACCENT, ACCENT_DEEP, METAL_DARK, METAL_LIGHT, METAL_MID, TEXT, Canvas, clamp01, glow_ring, mix,
                    smoothstep)
from assetreg import asset

BAR_W = 152
HEAD_H = 88
TRAIL_H = 40
ROW = 128
IDLE_R = 33.0       # button radius of frame 00 (the idle hit region)
FULL_R = 58.0       # button radius of frame 11 and the highlight frames
CORNER = 18.0

SHADOW = (0.0, 0.0, 0.0)
DIM = (0.30, 0.34, 0.38)


# --- shapes beyond the kit ------------------------------------------------------

def radial_shape(c, cx, cy, radius_fn, paint, alpha=1.0, reach=None):
    """Filled shape whose edge lies at radius_fn(angle) from (cx, cy)."""
    reach = reach or 64

    def fn(x, y):
        dx, dy = x - cx, y - cy
        d = math.hypot(dx, dy)
        cov = clamp01(radius_fn(math.atan2(dy, dx)) - d + 0.5)
        if cov <= 0.0:
            return None
        col = paint(x, y) if callable(paint) else paint
        return col, cov * alpha
    c.shade(cx - reach, cy - reach, cx + reach, cy + reach, fn)


def arc(c, cx, cy, r, a0, a1, width, colour, alpha=1.0):
    """Arc from angle a0 to a1 (degrees, 0 at 3 o'clock, clockwise on screen)."""
    lo, hi = min(a0, a1), max(a0, a1)

    def fn(x, y):
        dx, dy = x - cx, y - cy
        d = math.hypot(dx, dy)
        ang = math.degrees(math.atan2(dy, dx)) % 360.0
        # distance along the arc's angle range, in pixels
        inside = any(lo <= ang + k <= hi for k in (-360.0, 0.0, 360.0))
        if inside:
            dist = abs(d - r)
        else:
            ends = [(cx + r * math.cos(math.radians(a)), cy + r * math.sin(math.radians(a))) for a in (a0, a1)]
            dist = min(math.hypot(x - ex, y - ey) for ex, ey in ends)
        cov = clamp01(width / 2.0 - dist + 0.5)
        if cov <= 0.0:
            return None
        return colour, cov * alpha
    c.shade(cx - r - width, cy - r - width, cx + r + width, cy + r + width, fn)


def rounded_alpha(w, h, r, top=True, bottom=True):
    """Coverage function of a box whose top and/or bottom corners are rounded."""
    def fn(x, y):
        y0 = 0.0 if top else -r * 2
        y1 = float(h) if bottom else h + r * 2
        return artkit.rounded_rect_coverage(x, y, 0.0, y0, float(w), y1, r)
    return fn


# --- the button and its pictograms ------------------------------------------------

def button(c, cx, cy, r, glow):
    """Round brushed-metal button with a bevel and a thin accent ring."""
    # soft shadow below
    glow_ring(c, cx, cy + 1.5, r, max(2.0, r * 0.10), SHADOW, 0.45)

    def body(x, y):
        t = clamp01((y - (cy - r)) / (2 * r))
        base = mix((0.30, 0.33, 0.37), METAL_DARK, t)
        grain = 0.012 * math.sin(y * 2.3 + math.sin(x * 0.7))
        return tuple(clamp01(v + grain) for v in base)
    c.circle(cx, cy, r, body)
    c.ring(cx, cy, r, max(1.2, r * 0.045), METAL_LIGHT, 0.9)
    c.ring(cx, cy, r * 0.86, max(1.0, r * 0.03), mix(ACCENT_DEEP, ACCENT, 0.4 + 0.6 * glow), 0.55 + 0.45 * glow)
    # top sheen
    def sheen(x, y):
        d = math.hypot(x - cx, y - (cy - r * 0.35))
        a = 0.10 * (1.0 - clamp01(d / (r * 0.9)))
        return ((1.0, 1.0, 1.0), a) if a > 0.003 else None
    c.shade(cx - r, cy - r, cx + r, cy + r, sheen)


def ink(glow):
    return mix(ACCENT, (0.85, 0.97, 1.0), glow)


def draw_gauge(c, cx, cy, r, glow):
    k = ink(glow)
    w = max(1.5, r * 0.07)
    arc(c, cx, cy + r * 0.08, r * 0.55, 135.0, 405.0, w, k)
    for i in range(7):
        a = math.radians(135.0 + i * 45.0)
        ri, ro = r * 0.40, r * 0.50
        c.line(cx + ri * math.cos(a), cy + r * 0.08 + ri * math.sin(a),
               cx + ro * math.cos(a), cy + r * 0.08 + ro * math.sin(a), max(1.0, r * 0.04), TEXT, 0.85)
    a = math.radians(-35.0)
    c.line(cx, cy + r * 0.08, cx + r * 0.44 * math.cos(a), cy + r * 0.08 + r * 0.44 * math.sin(a),
           max(1.5, r * 0.06), TEXT)
    c.circle(cx, cy + r * 0.08, r * 0.09, TEXT)
    c.text("V", cx - r * 0.09, cy + r * 0.30, r * 0.18, k, align="left")


def draw_speed(c, cx, cy, r, glow):
    k = ink(glow)
    w = max(1.5, r * 0.08)
    arc(c, cx, cy + r * 0.22, r * 0.52, 180.0, 360.0, w, DIM)
    arc(c, cx, cy + r * 0.22, r * 0.52, 270.0, 360.0, w, k)
    # rising arrow
    ax, ay = cx - r * 0.30, cy + r * 0.30
    bx, by = cx + r * 0.30, cy - r * 0.30
    c.line(ax, ay, bx, by, max(2.0, r * 0.09), TEXT)
    head = r * 0.22
    c.polygon([(bx + head * 0.30, by - head * 0.30), (bx - head * 0.85, by - head * 0.25),
               (bx + head * 0.25, by + head * 0.85)], TEXT, samples=3)
    c.circle(cx, cy + r * 0.22, r * 0.08, k)


def draw_leds(c, cx, cy, r, glow):
    lit = [1.0, 0.85, 0.6, 0.35, 0.15, 0.0, 0.0, 0.15, 0.35, 0.6]
    for i in range(10):
        a = math.radians(-60.0 + i * 36.0)
        x, y = cx + r * 0.50 * math.cos(a), cy + r * 0.50 * math.sin(a)
        level = lit[(i + int(glow * 9.99)) % 10]
        c.circle(x, y, r * 0.105, mix(DIM, ink(glow), level))
        if level > 0.3:
            glow_ring(c, x, y, r * 0.105, r * 0.12, ACCENT, 0.5 * level)
    c.ring(cx, cy, r * 0.22, max(1.0, r * 0.04), METAL_LIGHT, 0.7)


def draw_front_panel(c, cx, cy, r, glow):
    k = ink(glow)
    x0, y0, x1, y1 = cx - r * 0.58, cy - r * 0.36, cx + r * 0.58, cy + r * 0.36
    c.rounded_rect(x0, y0, x1, y1, r * 0.08, (0.08, 0.09, 0.11))
    c.ring_rect(x0, y0, x1, y1, r * 0.08, max(1.0, r * 0.035), METAL_LIGHT, 0.9)
    # display
    c.rounded_rect(x0 + r * 0.10, y0 + r * 0.10, cx + r * 0.12, y0 + r * 0.36, r * 0.03, mix(ACCENT_DEEP, k, 0.5))
    c.line(x0 + r * 0.16, y0 + r * 0.23, cx + r * 0.02, y0 + r * 0.23, max(1.0, r * 0.03), TEXT, 0.8)
    # knob and buttons
    c.circle(cx + r * 0.34, cy - r * 0.08, r * 0.15, METAL_LIGHT)
    c.line(cx + r * 0.34, cy - r * 0.08, cx + r * 0.34, cy - r * 0.20, max(1.0, r * 0.04), METAL_DARK)
    for i in range(3):
        c.rounded_rect(x0 + r * 0.10 + i * r * 0.22, y1 - r * 0.24, x0 + r * 0.26 + i * r * 0.22, y1 - r * 0.12,
                       r * 0.03, k if i == 0 else DIM)


def draw_bolt(c, cx, cy, r, glow):
    k = ink(glow)
    s = r * 0.62
    pts = [(0.12, -1.0), (-0.52, 0.12), (-0.05, 0.12), (-0.20, 1.0), (0.52, -0.18), (0.05, -0.18), (0.28, -1.0)]
    pts = [(cx + px * s, cy + py * s) for px, py in pts]
    glow_ring(c, cx, cy, r * 0.30, r * 0.35, ACCENT, 0.18 + 0.25 * glow)
    c.polygon(pts, k, samples=3)


def draw_gears(c, cx, cy, r, glow):
    k = ink(glow)

    def gear(gx, gy, ro, teeth, phase, colour):
        ri = ro * 0.80

        def radius(theta):
            v = math.cos(teeth * theta + phase)
            return ri + (ro - ri) * smoothstep(-0.25, 0.25, v)
        radial_shape(c, gx, gy, radius, colour, reach=ro + 2)
        c.circle(gx, gy, ro * 0.55, (0.12, 0.13, 0.15))
        c.circle(gx, gy, ro * 0.28, colour)
    gear(cx - r * 0.14, cy - r * 0.10, r * 0.42, 9, glow * 0.7, k)
    gear(cx + r * 0.36, cy + r * 0.32, r * 0.24, 7, -glow, TEXT)


PICTOGRAMS = [
    ("hw", draw_gauge),
    ("over", draw_speed),
    ("led", draw_leds),
    ("cx", draw_front_panel),
    ("vt", draw_bolt),
    ("cfg", draw_gears),
]


def row_frame(draw, index):
    c = Canvas(ROW, ROW)
    cx = cy = ROW / 2.0
    if index < 12:
        t = index / 11.0
        r = IDLE_R + (FULL_R - IDLE_R) * (1.0 - (1.0 - t) ** 2)  # eases into the full size
        glow = 0.0
    else:
        r = FULL_R
        glow = (index - 12) / 11.0
        glow_ring(c, cx, cy, r, 5.0, ACCENT, 0.25 + 0.55 * glow)
    button(c, cx, cy, r, glow)
    draw(c, cx, cy, r, glow)
    return c


def write_row_frame(slot, index, path):
    row_frame(PICTOGRAMS[slot][1], index).write_png(path)


# The generator runs assets in worker processes: register picklable callables.
for _slot, (_prefix, _draw) in enumerate(PICTOGRAMS):
    for _index in range(24):
        asset("panel/Skin/%s_000%02d.kch" % (_prefix, _index))(functools.partial(write_row_frame, _slot, _index))


# --- the bar ------------------------------------------------------------------------

def body_colour(x):
    """Colour of one column of the body: dark metal, bevelled edges."""
    t = x / (BAR_W - 1.0)
    base = mix(METAL_MID, METAL_DARK, 0.55 + 0.35 * abs(t - 0.5) * 2)
    if x < 2 or x > BAR_W - 3:
        base = mix(base, METAL_LIGHT, 0.55)
    elif x < 4 or x > BAR_W - 5:
        base = mix(base, ACCENT_DEEP, 0.5)
    return base


@asset("panel/Skin/HaldenPanel2BkgndBady.kch")
def body(path):
    c = Canvas(BAR_W, 1)
    for x in range(BAR_W):
        col = body_colour(x)
        c.set(x, 0, (col[0], col[1], col[2], 1.0))
    c.write_png(path)


def bar_piece(h, top):
    c = Canvas(BAR_W, h)
    shape = rounded_alpha(BAR_W, h, CORNER, top=top, bottom=not top)
    for y in range(h):
        for x in range(BAR_W):
            cov = shape(x + 0.5, y + 0.5)
            col = body_colour(x)
            # the rounded end brightens towards its edge
            edge = (1.0 - y / (h - 1.0)) if top else (y / (h - 1.0))
            col = mix(col, METAL_MID, 0.35 * edge)
            c.set(x, y, (col[0], col[1], col[2], cov))
    return c


@asset("panel/Skin/HaldenPanel2BkgndHead.kch")
def head(path):
    c = bar_piece(HEAD_H, top=True)
    c.ring_rect(0.5, 0.5, BAR_W - 0.5, HEAD_H + CORNER, CORNER, 1.2, METAL_LIGHT, 0.7)
    # recessed caption window
    c.rounded_rect(10, 5, 146, 80, 10, (0.06, 0.07, 0.08), 0.85)
    c.ring_rect(10, 5, 146, 80, 10, 1.0, ACCENT_DEEP, 0.9)
    c.text("HALDEN", BAR_W / 2.0, 22, 17, TEXT, align="center", weight=2.4)
    c.line(34, 47, BAR_W - 34, 47, 1.6, ACCENT)
    c.text("PANEL 2", BAR_W / 2.0, 55, 10, ACCENT, align="center", weight=1.5)
    c.write_png(path)


@asset("panel/Skin/HaldenPanel2BkgndTrail.kch")
def trail(path):
    c = bar_piece(TRAIL_H, top=False)
    c.ring_rect(0.5, -CORNER, BAR_W - 0.5, TRAIL_H - 0.5, CORNER, 1.2, METAL_LIGHT, 0.7)
    c.text("KORVANE", 16, 15, 8, METAL_LIGHT, weight=1.3)
    c.write_png(path)


def close_button(state):
    c = Canvas(24, 24)
    cx = cy = 12.0
    hover, pressed = state >= 2, state == 3
    if hover and not pressed:
        glow_ring(c, cx, cy, 9.5, 2.5, ACCENT, 0.7)
    base = (0.14, 0.15, 0.17) if pressed else (0.24, 0.26, 0.30)
    c.circle(cx, cy, 9.5, lambda x, y: mix(base, METAL_DARK, clamp01((y - 2.5) / 19.0)))
    c.ring(cx, cy, 9.5, 1.2, ACCENT if hover else METAL_LIGHT, 0.95)
    k = ACCENT if hover else TEXT
    o = 0.6 if pressed else 0.0
    c.line(8.0 + o, 8.0 + o, 16.0 + o, 16.0 + o, 2.0, k)
    c.line(16.0 + o, 8.0 + o, 8.0 + o, 16.0 + o, 2.0, k)
    return c


def write_close_button(state, path):
    close_button(state).write_png(path)


for _state in (1, 2, 3):
    asset("panel/Skin/btn_close_%d.kch" % _state)(functools.partial(write_close_button, _state))


# --- board start images (BMP, magenta is cut away) ----------------------------------

SPLASH_W, SPLASH_H = 300, 190
MAGENTA = artkit.MAGENTA


def board_splash(model, chips, memory_slots):
    c = Canvas(SPLASH_W, SPLASH_H)
    c.brushed_metal(7, alpha_fn=lambda x, y: artkit.rounded_rect_coverage(x, y, 0, 0, SPLASH_W, SPLASH_H, 22))
    c.ring_rect(0.5, 0.5, SPLASH_W - 0.5, SPLASH_H - 0.5, 22, 1.5, METAL_LIGHT, 0.9)
    # title band (the splash text would go here)
    c.rounded_rect(29, 24, 269, 55, 8, (0.05, 0.06, 0.07))
    c.ring_rect(29, 24, 269, 55, 8, 1.0, ACCENT_DEEP)
    c.text("HALDEN " + model, 149, 32, 14, TEXT, align="center", weight=2.0)
    # the board: traces first, then parts on top
    pcb = (0.07, 0.10, 0.11)
    c.rounded_rect(29, 66, 269, 172, 6, pcb)
    for i in range(9):
        y = 74 + i * 11
        c.line(40, y, 96 + (i % 3) * 8, y, 1.0, ACCENT, 0.45)
        c.line(96 + (i % 3) * 8, y, 118, 96, 1.0, ACCENT, 0.30)
    for x0, y0, x1, y1, label in chips:
        c.rounded_rect(x0, y0, x1, y1, 3, (0.18, 0.19, 0.22))
        c.ring_rect(x0, y0, x1, y1, 3, 1.0, METAL_LIGHT, 0.8)
        c.text(label, (x0 + x1) / 2.0, (y0 + y1) / 2.0 - 4, 8, ACCENT, align="center", weight=1.2)
    for i in range(memory_slots):
        x = 222 + i * 9
        c.rounded_rect(x, 72, x + 5, 166, 2, (0.16, 0.18, 0.20))
        c.line(x + 2.5, 76, x + 2.5, 162, 1.0, ACCENT, 0.6)
    return c


SPLASHES = {
    "TR1101": ("P45H", [(110, 74, 160, 124, "CPU"), (168, 84, 206, 118, "P45"), (168, 132, 206, 164, "ICH")], 4),
    "TR1102": ("P43L", [(110, 74, 160, 124, "CPU"), (168, 84, 206, 118, "P43"), (168, 132, 206, 164, "ICH")], 2),
    "TR2101": ("X58E", [(104, 72, 162, 128, "I7"), (170, 84, 210, 118, "X58"), (170, 132, 210, 164, "ICH")], 6),
}

def write_splash(name, path):
    board_splash(*SPLASHES[name]).write_bmp(path, key=MAGENTA)


for _name in SPLASHES:
    asset("panel/Skin/%s.kch" % _name)(functools.partial(write_splash, _name))


# --- hover sounds -------------------------------------------------------------------

SOUNDS = {
    "hw": [880.0, 1320.0],
    "over": [988.0, 1480.0, 1976.0],
    "led": [1047.0, 1568.0],
    "cx": [784.0, 1175.0],
    "vt": [1175.0, 1760.0],
    "hover": [660.0, 990.0],
}

def write_sound(name, path):
    artkit.write_wav(path, artkit.chime(SOUNDS[name]))


for _name in SOUNDS:
    asset("panel/Sound/%s.wav" % _name)(functools.partial(write_sound, _name))


# --- program icon (resource 101) ---------------------------------------------------

def icon_image(size):
    c = Canvas(size, size)
    s = size / 32.0
    c.rounded_rect(1 * s, 1 * s, 31 * s, 31 * s, 7 * s,
                   lambda x, y: mix((0.30, 0.33, 0.37), METAL_DARK, clamp01(y / size)))
    c.ring_rect(1 * s, 1 * s, 31 * s, 31 * s, 7 * s, max(1.0, 1.2 * s), METAL_LIGHT, 0.9)
    # the docked bar at the right edge
    c.rounded_rect(22 * s, 5 * s, 27 * s, 27 * s, 2.5 * s, ACCENT)
    c.text("H", 6 * s, 8 * s, 15 * s, TEXT, weight=max(1.3, 2.6 * s))
    return c


def ico_bytes(images):
    """ICO with 32-bit BGRA bitmap entries (readable by every Windows version)."""
    import struct
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for img in images:
        w, h = img.w, img.h
        rows = []
        for y in range(h - 1, -1, -1):
            row = bytearray()
            for x in range(w):
                r, g, b, a = (int(round(clamp01(v) * 255)) for v in img.get(x, y))
                row += bytes((b, g, r, a))
            rows.append(bytes(row))
        mask_stride = ((w + 31) // 32) * 4
        blob = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0) + b"".join(rows) + \
            b"\0" * (mask_stride * h)
        entries.append(struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(blobs)


@asset("panel/HaldenPanel2.ico")
def program_icon(path):
    with open(path, "wb") as f:
        f.write(ico_bytes([icon_image(16), icon_image(32), icon_image(48)]))
