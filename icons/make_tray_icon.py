#!/usr/bin/env python3
"""Draws the application and tray icon: a plug inside a shield outline in the
frame's accent on the frame's dark ground, on a rounded square, RGBA,
anti-aliased by 4 x 4 supersampling. Standard library only, so it runs
anywhere:

    python3 icons/make_tray_icon.py icons/tray-icon.png          # 128 x 128
    python3 icons/make_tray_icon.py out.png 48                   # any size
    python3 icons/make_tray_icon.py --theme packaging/icons      # hicolor sizes
"""
import math
import os
import struct
import sys
import zlib

SIZE = 128  # the drawing's own grid; other sizes are scaled from it
SAMPLES = 4
GROUND = (10, 15, 18)  # the frame's background
ACCENT = (77, 250, 158)  # the frame's accent
# The sizes a desktop's icon theme looks for.
THEME_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def rounded_box(px, py, cx, cy, hw, hh, r):
    """Signed distance to a rounded rectangle centred on (cx, cy)."""
    qx = abs(px - cx) - hw + r
    qy = abs(py - cy) - hh + r
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def segment(px, py, ax, ay, bx, by):
    """Distance to the segment a-b."""
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def shield_path():
    """The shield outline as a closed polyline: flat top, straight sides, a
    curved point at the bottom."""
    points = [(30.0, 26.0), (64.0, 16.0), (98.0, 26.0), (98.0, 62.0)]
    # The right lower side curves to the point at (64, 114); the left side mirrors it.
    for i in range(1, 17):
        t = i / 16
        x = (1 - t) ** 2 * 98.0 + 2 * (1 - t) * t * 96.0 + t * t * 64.0
        y = (1 - t) ** 2 * 62.0 + 2 * (1 - t) * t * 96.0 + t * t * 114.0
        points.append((x, y))
    left = [(128.0 - x, y) for (x, y) in reversed(points[4:-1])]
    return points + left + [(30.0, 62.0), (30.0, 26.0)]


SHIELD = shield_path()


def shield_stroke(px, py):
    return min(segment(px, py, *SHIELD[i], *SHIELD[i + 1]) for i in range(len(SHIELD) - 1)) - 3.5


def plug(px, py):
    body = rounded_box(px, py, 64.0, 62.0, 16.0, 12.0, 5.0)
    prongs = min(rounded_box(px, py, 56.0, 43.0, 3.0, 9.0, 1.5), rounded_box(px, py, 72.0, 43.0, 3.0, 9.0, 1.5))
    neck = rounded_box(px, py, 64.0, 78.0, 6.0, 5.0, 2.0)
    cord = segment(px, py, 64.0, 82.0, 64.0, 98.0) - 3.0
    return min(body, prongs, neck, cord)


def pixel(x, y, scale):
    ground = accent = 0.0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            px = (x + (sx + 0.5) / SAMPLES) * scale
            py = (y + (sy + 0.5) / SAMPLES) * scale
            if rounded_box(px, py, 64.0, 64.0, 62.0, 62.0, 22.0) <= 0.0:
                ground += 1
                if shield_stroke(px, py) <= 0.0 or plug(px, py) <= 0.0:
                    accent += 1
    n = SAMPLES * SAMPLES
    alpha = ground / n
    if ground == 0:
        return (0, 0, 0, 0)
    mix = accent / ground
    rgb = tuple(round(g + (c - g) * mix) for g, c in zip(GROUND, ACCENT))
    return rgb + (round(alpha * 255),)


def png(width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def write_icon(out, size):
    scale = SIZE / size
    rows = [[pixel(x, y, scale) for x in range(size)] for y in range(size)]
    with open(out, "wb") as f:
        f.write(png(size, size, rows))


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--theme":
        for size in THEME_SIZES:
            folder = os.path.join(sys.argv[2], "hicolor", f"{size}x{size}", "apps")
            os.makedirs(folder, exist_ok=True)
            write_icon(os.path.join(folder, "kestrune.png"), size)
        return
    out = sys.argv[1] if len(sys.argv) > 1 else "tray-icon.png"
    write_icon(out, int(sys.argv[2]) if len(sys.argv) > 2 else SIZE)


if __name__ == "__main__":
    main()
