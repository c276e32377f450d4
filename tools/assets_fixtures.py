"""Small pictures that tests decode."""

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
