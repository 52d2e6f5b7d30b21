#!/usr/bin/env python3
"""Draws the program's window icon, a round pet face, into assets/icon.ico.

The picture is computed pixel by pixel (four samples per pixel for smooth
edges) and stored as 32-bit BMP entries of 16, 32, 48, 64 and 128 pixels.
Run from the source root: python3 tools/app_icon/make_icon.py
"""
import math
import struct
import sys

SIZES = [16, 32, 48, 64, 128]
BODY = (250, 190, 120)
EAR = (232, 150, 92)
INNER_EAR = (255, 214, 200)
EYE = (40, 34, 48)
CHEEK = (255, 150, 150)
OUTLINE = (120, 72, 40)


def inside_ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def inside_triangle(x, y, a, b, c):
    def side(p, q, r):
        return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])
    d1, d2, d3 = side((x, y), a, b), side((x, y), b, c), side((x, y), c, a)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


def colour_at(x, y):
    """The colour at (x, y) in the unit square, or None for transparent."""
    face = (0.5, 0.58, 0.40, 0.34)
    # Eyes, cheeks and mouth lie on the face.
    if inside_ellipse(x, y, *face):
        if inside_ellipse(x, y, 0.37, 0.55, 0.045, 0.06) or inside_ellipse(x, y, 0.63, 0.55, 0.045, 0.06):
            return EYE
        if inside_ellipse(x, y, 0.27, 0.68, 0.06, 0.035) or inside_ellipse(x, y, 0.73, 0.68, 0.06, 0.035):
            return CHEEK
        mouth = math.hypot(x - 0.5, y - 0.64)
        if 0.05 <= mouth <= 0.075 and y > 0.66:
            return OUTLINE
        if not inside_ellipse(x, y, face[0], face[1], face[2] - 0.025, face[3] - 0.025):
            return OUTLINE
        return BODY
    left = ((0.14, 0.46), (0.22, 0.06), (0.46, 0.28))
    right = ((0.86, 0.46), (0.78, 0.06), (0.54, 0.28))
    for ear, inner in ((left, ((0.21, 0.38), (0.24, 0.15), (0.38, 0.29))),
                       (right, ((0.79, 0.38), (0.76, 0.15), (0.62, 0.29)))):
        if inside_triangle(x, y, *inner):
            return INNER_EAR
        if inside_triangle(x, y, *ear):
            return EAR
    return None


def render(size):
    """Rows bottom-up of BGRA bytes."""
    rows = []
    for row in range(size):
        line = bytearray()
        for col in range(size):
            samples = []
            for sy in (0.25, 0.75):
                for sx in (0.25, 0.75):
                    samples.append(colour_at((col + sx) / size, (row + sy) / size))
            solid = [s for s in samples if s is not None]
            if not solid:
                line += bytes(4)
                continue
            r = sum(c[0] for c in solid) // len(solid)
            g = sum(c[1] for c in solid) // len(solid)
            b = sum(c[2] for c in solid) // len(solid)
            a = 255 * len(solid) // len(samples)
            line += bytes((b, g, r, a))
        rows.append(bytes(line))
    return rows[::-1]


def bmp_entry(size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(render(size))
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)  # the alpha channel decides
    return header + pixels + mask


def main(path):
    entries = [bmp_entry(size) for size in SIZES]
    out = bytearray(struct.pack("<HHH", 0, 1, len(entries)))
    offset = 6 + 16 * len(entries)
    for size, data in zip(SIZES, entries):
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in entries:
        out += data
    with open(path, "wb") as handle:
        handle.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "assets/icon.ico")
