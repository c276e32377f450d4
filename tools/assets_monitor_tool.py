"""The hardware monitor tool's art: the skinned frame (head, body strip,
tail), the frame and step buttons, the three page buttons (voltage bolt,
fan, thermometer; normal, hover, click and disabled), the splash picture and
the program icon.

The frame bitmaps are resources cut to a window region: white is their
transparent key, so no visible pixel is white. The page buttons are drawn
fully opaque over the frame's own pixels beneath them, so that they look the
same however the button repaints. The splash keys magenta.

Resources land in monitor_tool/res, skins in monitor_tool/Skin.
"""

import functools
import math

from artkit import (ACCENT, ACCENT_DEEP, BACKDROP, DIM, KEY_MAGENTA, METAL_DARK, METAL_LIGHT, METAL_MID, SHADOW,
                    TEXT, Canvas, body_strip, clamp01, display_glass, display_grid, field_closing, field_opening,
                    frame_bitmaps, frame_buttons, frame_column, frame_head, frame_tail, glow_ring, head_metal,
                    icon_disc, mix, recessed_field_column, status_light, tail_band, title_band, vents,
                    write_ico, write_keyed_bmp, write_opaque_bmp)
from assetreg import asset

W = 532
HEAD_H = 113
TAIL_H = 91
EDGE_L, EDGE_R = 21, 503          # the body's visible columns
FIELD_L, FIELD_R = 46, 334        # the recessed field behind the three pages

FIELD = (0.085, 0.095, 0.112)     # the pages' background

RES = "monitor_tool/res/"
SKIN = "monitor_tool/Skin/"


# --- the body strip: one row that the window stretches down ---------------------------

def brushed(x):
    """Brushed metal: a soft falloff towards the right edge."""
    t = (x - EDGE_L) / float(EDGE_R - EDGE_L)
    return mix(METAL_MID, METAL_DARK, 0.25 + 0.45 * t * t)


def body_colour(x):
    """Colour of one column of the body: bevelled metal edges, a recessed field
    for the pages, plain metal under the page buttons."""
    return frame_column(x, 0.25, lambda x: recessed_field_column(x, FIELD_L, FIELD_R, FIELD, brushed))


def body_canvas():
    return body_strip(body_colour)


# --- head -----------------------------------------------------------------------------

def head_column(x):
    """The head's colours: the body's, plain metal over the field."""
    return mix(METAL_MID, METAL_DARK, 0.3) if FIELD_L - 2 <= x < FIELD_R + 2 else body_colour(x)


@functools.lru_cache(maxsize=1)
def head_canvas():
    """The head picture; callers only read it."""
    c = frame_head(head_metal(head_column))

    # the display: a recessed strip with a live trace across it
    dx0, dy0, dx1, dy1 = 48.0, 20.0, 484.0, 66.0

    def trace(c):
        display_grid(c, dx0, dy0, dx1, dy1)
        pts = []
        n = 120
        for i in range(n + 1):
            x = dx0 + 10 + (dx1 - dx0 - 20) * i / float(n)
            s = i / float(n)
            beat = math.exp(-((s * 6.0) % 1.0 - 0.45) ** 2 * 140.0)
            y = (dy0 + dy1) / 2.0 + 4.0 * math.sin(s * 17.0) - 15.0 * beat + 7.0 * math.exp(
                -((s * 6.0) % 1.0 - 0.52) ** 2 * 400.0)
            pts.append((x, y))
        for (xa, ya), (xb, yb) in zip(pts, pts[1:]):
            c.line(xa, ya, xb, yb, 4.0, ACCENT, 0.12)
        for (xa, ya), (xb, yb) in zip(pts, pts[1:]):
            c.line(xa, ya, xb, yb, 1.6, mix(ACCENT, TEXT, 0.25), 0.95)
    display_glass(c, dx0, dy0, dx1, dy1, trace)

    title_band(c)
    # the recessed field begins below the title, with rounded top corners
    field_opening(c, FIELD_L, FIELD_R, FIELD)
    return c


# --- tail -----------------------------------------------------------------------------

def tail_canvas():
    def paint(x, y):
        t = y / float(TAIL_H)
        if not (FIELD_L - 2 <= x < FIELD_R + 2):
            return mix(body_colour(x), METAL_DARK, 0.5 * t)
        return mix(METAL_MID, METAL_DARK, 0.3 + 0.4 * t)
    c = frame_tail(paint)
    # the field closes with rounded bottom corners a few rows down
    field_closing(c, FIELD_L, FIELD_R, FIELD)
    # a cyan accent line and vent slots along the bottom
    tail_band(c, TAIL_H - 26.0)
    vents(c, 9, EDGE_L + 40, 14, TAIL_H - 18.0, TAIL_H - 10.0)
    status_light(c, TAIL_H - 14.0, ACCENT, ACCENT_DEEP)
    return c


for _name, _write in frame_bitmaps(head_canvas, body_canvas, tail_canvas):
    asset(RES + _name)(_write)


# --- frame buttons (16 x 16, over the head) -------------------------------------------

for _name, _write in frame_buttons(head_canvas):
    asset(RES + _name)(_write)


# --- step buttons (16 x 16, over the pages' field) ------------------------------------

def step_button(sign, state, path):
    c = Canvas(16, 16, (FIELD[0], FIELD[1], FIELD[2], 1.0))
    hot = state == "hot"
    pressed = state == "pressed"
    c.rounded_rect(1.0, 1.5, 15.0, 15.5, 4.0, SHADOW, 0.5)
    face = mix(METAL_MID, METAL_DARK, 0.7 if pressed else 0.35)
    c.rounded_rect(1.0, 1.0, 15.0, 15.0, 4.0, face)
    c.ring_rect(1.0, 1.0, 15.0, 15.0, 4.0, 1.0, ACCENT if hot else METAL_LIGHT, 0.9 if hot else 0.6)
    ink = ACCENT if hot and not pressed else (mix(ACCENT, TEXT, 0.4) if pressed else TEXT)
    o = 0.5 if pressed else 0.0
    c.line(4.6 + o, 8.0 + o, 11.4 + o, 8.0 + o, 1.8, ink)
    if sign == "plus":
        c.line(8.0 + o, 4.6 + o, 8.0 + o, 11.4 + o, 1.8, ink)
    write_opaque_bmp(c, path)


for _sign in ("minus", "plus"):
    for _state, _suffix in (("normal", ""), ("hot", "_hot"), ("pressed", "_pressed")):
        asset(RES + "step_%s%s.bmp" % (_sign, _suffix))(functools.partial(step_button, _sign, _state))


# --- page buttons: 128 x 128 pictograms over the frame beneath them ------------------

PAGE_TOPS = {"vol": 106, "fan": 234, "temp": 362}
PAGE_LEFT = 346
PAGE = 128


def page_backdrop(top):
    """The frame's pixels under a page button at (PAGE_LEFT, top)."""
    head = head_canvas() if top < HEAD_H else None
    c = Canvas(PAGE, PAGE)
    for y in range(PAGE):
        for x in range(PAGE):
            gy = top + y
            gx = PAGE_LEFT + x
            if gy < HEAD_H:
                p = head.get(gx, gy)
                col = mix(BACKDROP, p[:3], p[3])
            else:
                col = body_colour(gx)
            c.set(x, y, [col[0], col[1], col[2], 1.0])
    return c


def round_button(c, cx, cy, r, state):
    glow = 1.0 if state == "hover" else 0.0
    pressed = state == "click"
    disabled = state == "disable"
    if glow:
        glow_ring(c, cx, cy, r, 9.0, ACCENT, 0.55)
    glow_ring(c, cx, cy + 2.0, r, 6.0, SHADOW, 0.55)
    top = (0.33, 0.36, 0.40) if not pressed else (0.17, 0.19, 0.22)
    bottom = METAL_DARK if not pressed else (0.07, 0.08, 0.09)
    if disabled:
        top, bottom = mix(top, METAL_DARK, 0.5), mix(bottom, METAL_DARK, 0.5)

    def body(x, y):
        t = clamp01((y - (cy - r)) / (2 * r))
        if pressed:
            t = 1.0 - t * 0.6
        base = mix(top, bottom, t)
        grain = 0.012 * math.sin(y * 2.1 + math.sin(x * 0.6))
        return tuple(clamp01(v + grain) for v in base)
    c.circle(cx, cy, r, body)
    c.ring(cx, cy, r, 2.0, METAL_LIGHT if not disabled else DIM, 0.85)
    ring_col = mix(ACCENT_DEEP, ACCENT, 0.35 + 0.65 * glow)
    c.ring(cx, cy, r * 0.86, 1.6, ring_col if not disabled else DIM, 0.5 + 0.5 * glow if not disabled else 0.4)
    if not pressed:
        def sheen(x, y):
            d = math.hypot(x - cx, y - (cy - r * 0.4))
            a = 0.10 * (1.0 - clamp01(d / (r * 0.85)))
            return (TEXT, a) if a > 0.003 else None
        c.shade(cx - r, cy - r, cx + r, cy + r, sheen)


def ink_for(state):
    if state == "disable":
        return DIM
    if state == "hover":
        return mix(ACCENT, (0.85, 0.97, 1.0), 0.35)
    if state == "click":
        return mix(ACCENT, ACCENT_DEEP, 0.3)
    return ACCENT


def draw_bolt(c, cx, cy, r, state):
    k = ink_for(state)
    s = r * 0.58
    pts = [(0.14, -1.0), (-0.50, 0.14), (-0.04, 0.14), (-0.22, 1.0), (0.50, -0.16), (0.04, -0.16), (0.30, -1.0)]
    pts = [(cx + px * s, cy + py * s) for px, py in pts]
    if state != "disable":
        glow_ring(c, cx, cy, r * 0.28, r * 0.34, ACCENT, 0.16 + (0.2 if state == "hover" else 0.0))
    shadow = [(x + 1.5, y + 2.0) for x, y in pts]
    c.polygon(shadow, SHADOW, 0.5, samples=3)
    c.polygon(pts, k, samples=3)


def draw_fan(c, cx, cy, r, state):
    k = ink_for(state)
    ro = r * 0.56
    c.ring(cx, cy, ro + 3.0, 2.0, DIM if state == "disable" else METAL_LIGHT, 0.7)
    hub = r * 0.15
    for i in range(5):
        a0 = math.radians(i * 72.0 + (18.0 if state == "click" else 0.0))
        # each blade sweeps outwards: out along its leading edge, back along
        # its trailing edge, widest in the middle
        lead, trail = [], []
        for j in range(17):
            s = j / 16.0
            rr = hub + (ro - hub) * s
            ang = a0 + 0.9 * s
            width = 0.78 * math.sin(math.pi * s) ** 0.7 + 0.12
            lead.append((cx + rr * math.cos(ang), cy + rr * math.sin(ang)))
            trail.append((cx + rr * math.cos(ang - width), cy + rr * math.sin(ang - width)))
        pts = lead + trail[::-1]
        c.polygon([(x + 1.2, y + 1.6) for x, y in pts], SHADOW, 0.35, samples=3)
        c.polygon(pts, k, 0.92, samples=3)
    c.circle(cx, cy, r * 0.17, (0.12, 0.13, 0.15))
    c.ring(cx, cy, r * 0.17, 1.6, k, 0.9)
    c.circle(cx, cy, r * 0.06, k)


def draw_thermometer(c, cx, cy, r, state):
    k = ink_for(state)
    tube_w = r * 0.22
    top = cy - r * 0.56
    bulb_y = cy + r * 0.34
    bulb_r = r * 0.22
    glass = (0.07, 0.08, 0.10)
    outline = DIM if state == "disable" else METAL_LIGHT
    c.rounded_rect(cx - tube_w / 2 - 2, top - 2, cx + tube_w / 2 + 2, bulb_y, tube_w / 2 + 2, outline, 0.9)
    c.circle(cx, bulb_y, bulb_r + 2, outline, 0.9)
    c.rounded_rect(cx - tube_w / 2, top, cx + tube_w / 2, bulb_y, tube_w / 2, glass)
    c.circle(cx, bulb_y, bulb_r, glass)
    level = {"normal": 0.45, "hover": 0.30, "click": 0.55, "disable": 0.6}[state]
    col = k
    c.rounded_rect(cx - tube_w / 2 + 3, top + (bulb_y - top) * level, cx + tube_w / 2 - 3, bulb_y,
                   tube_w / 2 - 3, col)
    c.circle(cx, bulb_y, bulb_r - 3, col)
    for i in range(5):
        y = top + 6 + i * (bulb_y - top - 16) / 4.0
        c.line(cx + tube_w / 2 + 6, y, cx + tube_w / 2 + (14 if i % 2 == 0 else 10), y, 1.6, outline, 0.9)
    c.circle(cx - bulb_r * 0.35, bulb_y - bulb_r * 0.35, bulb_r * 0.22, TEXT, 0.25)


PICTOGRAMS = {"vol": draw_bolt, "fan": draw_fan, "temp": draw_thermometer}


def page_button(name, state, path):
    c = page_backdrop(PAGE_TOPS[name])
    cx = cy = PAGE / 2.0
    r = 46.0
    if state == "click":
        cy += 1.5
    round_button(c, cx, cy, r, state)
    PICTOGRAMS[name](c, cx, cy, r, state)
    c.write_png(path)


for _name in PICTOGRAMS:
    for _state in ("normal", "hover", "click", "disable"):
        asset(SKIN + "%s_%s.kch" % (_name, _state))(functools.partial(page_button, _name, _state))


# --- splash -----------------------------------------------------------------------------

SPLASH_W, SPLASH_H = 300, 96


@asset(SKIN + "Vt_wait.bmp")
def splash(path):
    c = Canvas(SPLASH_W, SPLASH_H)
    c.rounded_rect(0.0, 0.0, SPLASH_W, SPLASH_H, 16.0,
                   lambda x, y: mix((0.30, 0.33, 0.37), METAL_DARK, clamp01(y / SPLASH_H)))
    c.ring_rect(0.0, 0.0, SPLASH_W, SPLASH_H, 16.0, 1.6, METAL_LIGHT, 0.85)
    # the text window at (10, 5)-(180, 40)
    c.rounded_rect(8.0, 4.0, 182.0, 42.0, 7.0, (0.035, 0.045, 0.06))
    c.ring_rect(8.0, 4.0, 182.0, 42.0, 7.0, 1.0, ACCENT_DEEP, 0.9)
    # a progress trough with a lit part
    c.rounded_rect(14.0, 60.0, 176.0, 70.0, 5.0, (0.04, 0.05, 0.06))
    c.rounded_rect(15.0, 61.0, 112.0, 69.0, 4.0, ACCENT)
    c.rounded_rect(15.0, 61.0, 112.0, 64.0, 2.0, TEXT, 0.25)
    # a spinner of twelve dots
    cx, cy = 240.0, 48.0
    for i in range(12):
        a = math.radians(i * 30.0 - 90.0)
        level = (i + 1) / 12.0
        c.circle(cx + 26 * math.cos(a), cy + 26 * math.sin(a), 4.2, mix(DIM, ACCENT, level), 0.35 + 0.65 * level)
    c.circle(cx, cy, 12.0, (0.05, 0.06, 0.07))
    c.ring(cx, cy, 12.0, 1.5, METAL_LIGHT, 0.7)
    write_keyed_bmp(c, path, KEY_MAGENTA)


# --- icon ---------------------------------------------------------------------------------

def icon_canvas(size):
    c, cx, cy, r = icon_disc(size)
    # a pulse trace across the face
    pts = [(0.12, 0.55), (0.34, 0.55), (0.42, 0.30), (0.52, 0.78), (0.60, 0.45), (0.66, 0.55), (0.88, 0.55)]
    pts = [(x * size, y * size) for x, y in pts]
    for (xa, ya), (xb, yb) in zip(pts, pts[1:]):
        c.line(xa, ya, xb, yb, max(1.2, size / 12.0), ACCENT)
    return c


@asset(RES + "kchhwm.ico")
def icon(path):
    write_ico(path, [icon_canvas(32), icon_canvas(16)])
