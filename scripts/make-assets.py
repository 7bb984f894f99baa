#!/usr/bin/env python3
"""Draws the client's own assets with the standard library only.

Writes under client/assets/:
  Faces/100.gif                 the small picture mark shown before the first picture
  sound/msg.wav global.wav system.wav down.wav ring.wav   short generated tones
  icons/tree00.png .. tree12.png  16x16 friend-tree icons by index
  icons/tray-normal.png tray-message.png tray-offline.png
  icons/level1.png .. level7.png  level buttons
  icons/zevi.png                 window icon (32x32)

Run again to regenerate; the output is deterministic. The hundred faces
Faces/00.gif .. 99.gif are rendered by scripts/make-faces.py.
"""
import math
import os
import struct
import sys
import wave
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "client", "assets")


# ---------------------------------------------------------------- raster
class Canvas:
    def __init__(self, w, h, bg=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [[bg for _ in range(w)] for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def disc(self, cx, cy, r, c):
        for y in range(self.h):
            for x in range(self.w):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.px[y][x] = c

    def ring(self, cx, cy, r, width, c):
        for y in range(self.h):
            for x in range(self.w):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if r - width <= d <= r:
                    self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y][x] = c

    def arc(self, cx, cy, r, a0, a1, c, thick=1.0):
        steps = int(abs(a1 - a0) * r * 3) + 8
        for i in range(steps + 1):
            a = a0 + (a1 - a0) * i / steps
            x, y = cx + r * math.cos(a), cy + r * math.sin(a)
            for dy in (0, thick - 1) if thick > 1 else (0,):
                self.set(int(x), int(y + dy), c)

    def line(self, x0, y0, x1, y1, c):
        n = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        for i in range(n + 1):
            t = i / n
            self.set(int(round(x0 + (x1 - x0) * t)), int(round(y0 + (y1 - y0) * t)), c)


# ---------------------------------------------------------------- GIF
def _lzw_literal(indices, min_code_size):
    """LZW stream of literal codes with a clear code often enough that the
    code width never grows; every decoder reads this."""
    clear, eoi = 1 << min_code_size, (1 << min_code_size) + 1
    width = min_code_size + 1
    out, acc, nbits = bytearray(), 0, 0

    def emit(code):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    run = (1 << width) - eoi - 4
    for i, v in enumerate(indices):
        if i % run == 0:
            emit(clear)
        emit(v)
    emit(eoi)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def write_gif(path, frames, delay_cs=40):
    """frames: list of Canvas with RGBA colours; alpha 0 is transparent."""
    palette = [(0, 0, 0)]  # index 0 transparent
    for f in frames:
        for row in f.px:
            for c in row:
                if c[3] and c[:3] not in palette:
                    palette.append(c[:3])
    if len(palette) > 16:
        raise ValueError("too many colours in %s" % path)
    while len(palette) < 16:
        palette.append((0, 0, 0))
    w, h = frames[0].w, frames[0].h
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", w, h, 0x80 | 0x30 | 3, 0, 0)
    for r, g, b in palette:
        data += bytes((r, g, b))
    if len(frames) > 1:
        data += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for f in frames:
        # graphic control: disposal 2 (restore background), transparent index 0
        data += b"\x21\xf9\x04" + bytes((0x08 | 0x01,)) + struct.pack("<H", delay_cs) + b"\x00\x00"
        data += b"\x2c" + struct.pack("<HHHHB", 0, 0, w, h, 0)
        idx = [palette.index(c[:3]) if c[3] else 0 for row in f.px for c in row]
        data += b"\x04"
        stream = _lzw_literal(idx, 4)
        for i in range(0, len(stream), 255):
            chunk = stream[i:i + 255]
            data += bytes((len(chunk),)) + chunk
        data += b"\x00"
    data += b"\x3b"
    with open(path, "wb") as fh:
        fh.write(data)


# ---------------------------------------------------------------- PNG
def write_png(path, canvas):
    raw = bytearray()
    for row in canvas.px:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as fh:
        fh.write(png)


# ---------------------------------------------------------------- faces
BLACK = (40, 30, 20, 255)
WHITE = (255, 255, 255, 255)
RED = (200, 40, 40, 255)
PINK = (250, 150, 160, 255)
BLUE = (60, 120, 230, 255)
SKINS = [(255, 214, 60, 255), (255, 180, 70, 255), (150, 220, 110, 255),
         (130, 200, 250, 255), (240, 150, 200, 255)]


def picture_mark():
    c = Canvas(24, 24)
    c.rect(2, 4, 22, 20, BLACK)
    c.rect(3, 5, 21, 19, (210, 235, 255, 255))
    c.disc(8, 9, 2.2, (255, 200, 40, 255))
    for x in range(3, 21):
        top = 19 - max(0, 8 - abs(x - 14))
        c.rect(x, top, x + 1, 19, (70, 160, 70, 255))
    return c


def make_faces(out):
    os.makedirs(out, exist_ok=True)
    write_gif(os.path.join(out, "100.gif"), [picture_mark()])


# ---------------------------------------------------------------- sounds
def tone_file(path, notes, rate=22050):
    samples = bytearray()
    for freq, ms in notes:
        n = int(rate * ms / 1000)
        for i in range(n):
            env = min(1.0, i / 200.0, (n - i) / 400.0)
            v = 0.35 * env * (math.sin(2 * math.pi * freq * i / rate)
                              + 0.25 * math.sin(4 * math.pi * freq * i / rate))
            samples += struct.pack("<h", int(v * 32767 / 1.25))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(samples))


def make_sounds(out):
    os.makedirs(out, exist_ok=True)
    tone_file(os.path.join(out, "msg.wav"), [(880, 90), (0, 40), (1175, 140)])
    tone_file(os.path.join(out, "global.wav"), [(523, 90), (659, 90), (784, 160)])
    tone_file(os.path.join(out, "system.wav"), [(988, 80), (0, 40), (988, 80), (0, 40), (1319, 160)])
    tone_file(os.path.join(out, "down.wav"), [(784, 90), (659, 90), (440, 180)])
    # The incoming-call ring: two short trills and a pause, played in a loop.
    trill = [(1320, 45), (1047, 45)] * 5
    tone_file(os.path.join(out, "ring.wav"), trill + [(0, 250)] + trill + [(0, 1100)])


# ---------------------------------------------------------------- icons
def person(c, body, head):
    c.disc(8, 5, 3.2, head)
    c.disc(8, 15, 6, body)
    c.rect(0, 16, 16, 16, (0, 0, 0, 0))


def tree_icon(i):
    c = Canvas(16, 16)
    green, grey, blue, violet = (60, 170, 60, 255), (150, 150, 150, 255), (60, 120, 220, 255), (150, 90, 200, 255)
    face = (255, 214, 150, 255)
    greyface = (205, 205, 205, 255)
    env = (255, 190, 40, 255)
    if i == 0:  # group: a folder
        c.rect(1, 4, 7, 6, (200, 150, 40, 255))
        c.rect(1, 6, 15, 14, (235, 190, 70, 255))
        c.rect(1, 13, 15, 14, (180, 130, 30, 255))
    elif i in (1, 5):
        person(c, green if i == 1 else blue, face)
    elif i in (2, 7):
        person(c, grey, greyface)
        if i == 7:
            c.rect(6, 12, 10, 14, (120, 140, 190, 255))
    elif i in (3, 4, 6, 9):  # message marks: an envelope
        colour = {3: env, 4: (240, 140, 40, 255), 6: (120, 200, 250, 255), 9: (240, 80, 80, 255)}[i]
        c.rect(1, 4, 15, 13, BLACK)
        c.rect(2, 5, 14, 12, colour)
        c.line(2, 5, 8, 9, BLACK)
        c.line(8, 9, 13, 5, BLACK)
    elif i == 8:  # administrator: a shield
        c.rect(3, 2, 13, 9, (200, 50, 50, 255))
        for y in range(9, 15):
            c.rect(3 + (y - 8), y, 13 - (y - 8), y + 1, (200, 50, 50, 255))
        c.rect(7, 4, 9, 11, WHITE)
        c.rect(5, 6, 11, 8, WHITE)
    else:  # 10..12 spare: coloured people
        person(c, [violet, (220, 120, 40, 255), (40, 170, 170, 255)][i - 10], face)
    return c


def tray_icon(kind, size=32):
    c = Canvas(size, size)
    s = size / 32.0
    if kind == "offline":
        bubble, rim = (170, 170, 170, 255), (110, 110, 110, 255)
    elif kind == "message":
        bubble, rim = (255, 190, 40, 255), (190, 110, 0, 255)
    else:
        bubble, rim = (70, 150, 240, 255), (30, 80, 170, 255)
    c.disc(16 * s, 14 * s, 13 * s, rim)
    c.disc(16 * s, 14 * s, 11.5 * s, bubble)
    for k in range(int(7 * s)):
        c.rect(int(8 * s) + k // 2, int(24 * s) + k, int(14 * s), int(25 * s) + k, rim)
    # the letter Z in white
    c.rect(int(10 * s), int(8 * s), int(22 * s), int(10 * s), WHITE)
    c.rect(int(10 * s), int(18 * s), int(22 * s), int(20 * s), WHITE)
    for k in range(int(10 * s)):
        x = int(21 * s) - k * 1.1
        # the stroke grows with the icon (3 pixels wide at 32)
        c.rect(int(x) - max(1, int(s)), int(10 * s) + k, int(x) + max(2, int(2 * s)),
               int(10 * s) + k + 1, WHITE)
    if kind == "message":
        c.disc(26 * s, 6 * s, 5 * s, (220, 40, 40, 255))
    return c


def level_icon(k):
    c = Canvas(16, 16)
    colours = [(150, 200, 90, 255), (90, 190, 110, 255), (60, 170, 170, 255), (60, 130, 220, 255),
               (140, 90, 220, 255), (220, 120, 40, 255), (90, 210, 240, 255)]
    col = colours[k - 1]
    if k == 7:  # diamond
        for y in range(2, 15):
            half = (y - 1) if y < 6 else max(0, 14 - y)
            c.rect(8 - half, y, 8 + half, y + 1, col)
        c.line(4, 5, 12, 5, WHITE)
        return c
    pts = []
    for j in range(10):
        r = 7 if j % 2 == 0 else 3
        a = -math.pi / 2 + j * math.pi / 5
        pts.append((8 + r * math.cos(a), 8.5 + r * math.sin(a)))
    for y in range(16):
        for x in range(16):
            px, py = x + 0.5, y + 0.5
            inside = False
            for a, b in zip(pts, pts[1:] + pts[:1]):
                if (a[1] > py) != (b[1] > py):
                    xi = a[0] + (py - a[1]) * (b[0] - a[0]) / (b[1] - a[1])
                    if px < xi:
                        inside = not inside
            if inside:
                c.set(x, y, col)
    return c


def make_icons(out):
    os.makedirs(out, exist_ok=True)
    for i in range(13):
        write_png(os.path.join(out, "tree%02d.png" % i), tree_icon(i))
    for kind in ("normal", "message", "offline"):
        write_png(os.path.join(out, "tray-%s.png" % kind), tray_icon(kind))
    for k in range(1, 8):
        write_png(os.path.join(out, "level%d.png" % k), level_icon(k))
    write_png(os.path.join(out, "zevi.png"), tray_icon("normal"))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else ROOT
    make_faces(os.path.join(root, "Faces"))
    make_sounds(os.path.join(root, "sound"))
    make_icons(os.path.join(root, "icons"))


if __name__ == "__main__":
    main()
