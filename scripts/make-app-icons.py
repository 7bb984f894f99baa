#!/usr/bin/env python3
"""Draws the application icon of the desktop menu in the hicolor theme's
usual sizes (client/dist/icons/hicolor/NxN/apps/zevi.png), with the drawing
of the window icon in scripts/make-assets.py. Standard library only."""
import importlib.util
import os

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("make_assets", os.path.join(here, "make-assets.py"))
assets = importlib.util.module_from_spec(spec)
spec.loader.exec_module(assets)

out = os.path.join(here, "..", "client", "dist", "icons", "hicolor")
for size in (16, 24, 32, 48, 64, 128, 256):
    folder = os.path.join(out, f"{size}x{size}", "apps")
    os.makedirs(folder, exist_ok=True)
    assets.write_png(os.path.join(folder, "zevi.png"), assets.tray_icon("normal", size))
