#!/usr/bin/env python3
"""Draws the notifier's skin pictures (PNG) from simple shapes: frames, gradients, a close mark,
the logo ring and the title in a small pixel font. Run it in this folder to write them again."""
import math
import struct
import zlib


def png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a) in 0-255, y counted from the top."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(max(0, min(255, int(round(c)))) for c in pixel(x, y))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        f.write(chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def rounded_coverage(x, y, width, height, radius):
    """How much of the pixel at (x, y) lies inside a rounded rectangle filling the picture."""
    cx = min(max(x + 0.5, radius), width - radius)
    cy = min(max(y + 0.5, radius), height - radius)
    distance = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
    return max(0.0, min(1.0, radius - distance + 0.5))


def panel(width, height, radius, top, bottom, border):
    """A rounded panel with a vertical gradient and a one-pixel border."""
    def pixel(x, y):
        outer = rounded_coverage(x, y, width, height, radius)
        inner = rounded_coverage(x - 1, y - 1, width - 2, height - 2, radius - 1) if 0 < x < width - 1 and 0 < y < height - 1 else 0
        fill = mix(top, bottom, y / max(1, height - 1))
        colour = mix(border, fill, inner)
        return colour[:3] + (255 * outer,)
    return pixel


def close_mark(base, mark):
    size = 14

    def pixel(x, y):
        d = math.hypot(x + 0.5 - 7, y + 0.5 - 7)
        disc = max(0.0, min(1.0, 6.5 - d + 0.5))
        # The cross: two strokes along the diagonals, 1.6 points wide, inside a radius of 3.5.
        u, v = x + 0.5 - 7, y + 0.5 - 7
        along = max(abs(u + v), abs(u - v)) / math.sqrt(2)
        across = min(abs(u - v), abs(u + v)) / math.sqrt(2)
        cross = max(0.0, min(1.0, 0.8 - across + 0.5)) if along <= 3.5 else 0.0
        return mix(base, mark, cross)[:3] + (255 * disc,)
    return size, size, pixel


def logo():
    size = 40
    ring = (240, 196, 64)

    def pixel(x, y):
        u, v = x + 0.5 - 19, y + 0.5 - 19
        d = math.hypot(u, v)
        ring_cover = max(0.0, min(1.0, 3.0 - abs(d - 14) + 0.5))
        # The tail of the Q: a short stroke to the lower right.
        t = (u + v) / 2
        tail = 0.0
        if 10 <= t <= 19:
            tail = max(0.0, min(1.0, 2.2 - abs(u - v) / math.sqrt(2) + 0.5))
        cover = max(ring_cover, tail)
        return ring + (255 * cover,)
    return size, size, pixel


# A 5 x 7 pixel font for the letters of the title.
GLYPHS = {
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "2": ["01110", "10001", "00001", "00110", "01000", "10000", "11111"],
    " ": ["000", "000", "000", "000", "000", "000", "000"],
}


def title(text, scale=2, colour=(255, 255, 255)):
    columns = []
    for ch in text:
        glyph = GLYPHS[ch]
        for c in range(len(glyph[0])):
            columns.append([glyph[r][c] == "1" for r in range(7)])
        columns.append([False] * 7)
    width, height = len(columns) * scale, 7 * scale

    def pixel(x, y):
        on = columns[x // scale][y // scale]
        return colour + (255 if on else 0,)
    return width, height, pixel


def main():
    # The ticker window's background: nine slices of 8 x 8 from a 24 x 24 panel.
    png("ticker-content.png", 24, 24, panel(24, 24, 8, (70, 96, 134), (28, 42, 66), (150, 170, 200)))
    # The ticker strip: three slices of 4 from a 12 x 24 field.
    png("ticker-strip.png", 12, 24, panel(12, 24, 4, (255, 255, 255), (232, 236, 242), (120, 130, 150)))
    for name, base, mark in [("close.png", (120, 134, 160), (255, 255, 255)),
                             ("close-over.png", (210, 80, 70), (255, 255, 255)),
                             ("close-down.png", (140, 40, 34), (230, 230, 230))]:
        w, h, pixel = close_mark(base, mark)
        png(name, w, h, pixel)
    w, h, pixel = logo()
    png("logo.png", w, h, pixel)
    w, h, pixel = title("ORVEL QUILLON 2")
    png("title.png", w, h, pixel)
    # The feed window's header is pale: its title is dark.
    w, h, pixel = title("ORVEL QUILLON 2", colour=(36, 52, 82))
    png("feed-title.png", w, h, pixel)
    # The feed window's skins: its header, header buttons, push buttons and resize box.
    def header(x, y):
        # A light gradient with a darker line along its lower edge.
        if y == 29:
            return (160, 168, 182, 255)
        return mix((250, 251, 253), (214, 220, 230), y / 28) + (255,)
    png("feed-header.png", 12, 30, header)
    png("feed-header-button.png", 12, 22, panel(12, 22, 4, (255, 255, 255), (226, 231, 238), (150, 158, 172)))
    png("feed-header-button-over.png", 12, 22, panel(12, 22, 4, (255, 255, 255), (236, 242, 250), (90, 130, 200)))
    png("feed-header-button-down.png", 12, 22, panel(12, 22, 4, (200, 210, 224), (228, 232, 240), (90, 110, 150)))
    png("feed-header-button-off.png", 12, 22, panel(12, 22, 4, (244, 244, 244), (236, 236, 236), (200, 200, 200)))
    png("feed-push-button.png", 12, 24, panel(12, 24, 6, (255, 255, 255), (222, 228, 236), (140, 150, 166)))
    png("feed-push-button-over.png", 12, 24, panel(12, 24, 6, (255, 255, 255), (232, 240, 252), (80, 120, 196)))
    png("feed-push-button-down.png", 12, 24, panel(12, 24, 6, (196, 206, 222), (224, 230, 240), (80, 100, 146)))
    png("feed-push-button-off.png", 12, 24, panel(12, 24, 6, (246, 246, 246), (238, 238, 238), (204, 204, 204)))

    def grip(x, y):
        # Three diagonal ridges in the lower right corner.
        d = x + y
        on = d >= 11 and (d - 11) % 4 in (0, 1) and x < 15 and y < 15
        return (120, 128, 140, 200 if on else 0)
    png("resize-box.png", 15, 15, grip)


if __name__ == "__main__":
    main()
