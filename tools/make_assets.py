#!/usr/bin/env python3
"""Generates the product's own art, sounds and test fixtures into a folder.

usage: make_assets.py OUTPUT_FOLDER

Deterministic: the same script gives the same bytes. Each picture is one
function registered with @asset; the asset modules beside this file add
theirs (one module per program that needs art).
"""

import importlib
import multiprocessing
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import artkit  # noqa: E402
from assetreg import REGISTRY, asset  # noqa: E402,F401

# Modules that register assets (each imports assetreg.asset).
MODULES = [
    "assets_fixtures",
    "assets_common_ui",
    "assets_panel",
    "assets_registry",
    "assets_monitor_tool",
    "assets_helpers",
    "assets_light_editor",
    "assets_configuration_tool",
    "assets_calibration_tool",
    "assets_front_panel",
    "assets_overclocking_tool",
    "assets_profile_tool",
]


def _run(item):
    out, rel, fn = item
    path = os.path.join(out, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    fn(tmp)
    os.replace(tmp, path)
    return rel


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = os.path.abspath(sys.argv[1])
    for m in MODULES:
        importlib.import_module(m)
    items = [(out, rel, fn) for rel, fn in sorted(REGISTRY.items())]
    with multiprocessing.Pool(max(1, min(8, os.cpu_count() or 1))) as pool:
        for _ in pool.imap_unordered(_run, items):
            pass
    with open(os.path.join(out, "assets.stamp"), "w") as f:
        f.write("\n".join(rel for _, rel, _ in items) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
