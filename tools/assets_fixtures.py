"""Small pictures that tests decode."""

import functools

import artkit
from assetreg import asset


@asset("fixtures/smoke.png")
def smoke(path):
    # 4 x 3 RGBA: the top left pixel is opaque accent, the rest fades out.
    c = artkit.Canvas(4, 3)
    for y in range(3):
        for x in range(4):
            c.set(x, y, (x / 3.0, y / 2.0, 0.5, 1.0 - (x + y) / 6.0))
    c.set(0, 0, (1.0, 0.0, 0.0, 1.0))
    c.write_png(path)


# Profile files (*.ocd) of the profile store tool: 256 raw bytes, byte 0
# 0x96 for a used slot, byte 2 the description (bit 0: none, bits 1-4: index).
def _profile(first, third, size=256, seed=0):
    body = bytearray((i * 37 + 11 + seed) & 0xFF for i in range(size))
    if size > 0:
        body[0] = first
    if size > 2:
        body[2] = third
    return bytes(body)


def _write_bytes(data, path):
    with open(path, "wb") as f:
        f.write(data)


def _profile_fixture(name, data):
    asset("fixtures/profiles/" + name)(functools.partial(_write_bytes, data))


_profile_fixture("described.ocd", _profile(0x96, 7 << 1, seed=1))    # "24/7 OverClock"
_profile_fixture("undescribed.ocd", _profile(0x96, 0x01, seed=2))
_profile_fixture("index12.ocd", _profile(0x96, 12 << 1, seed=3))     # an index past the nine texts
_profile_fixture("unused.ocd", _profile(0x55, 0x01, seed=4))         # byte 0 is not 0x96, no description
_profile_fixture("empty.ocd", b"")
_profile_fixture("short.ocd", _profile(0x96, 0x02, size=255))
_profile_fixture("long.ocd", _profile(0x96, 0x02, size=257))
