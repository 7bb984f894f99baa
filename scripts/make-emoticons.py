#!/usr/bin/env python3
"""Draws the project's own animated emoticons with the standard library only.

Writes under server/web/MF/:
  <name>.swf            the animation (vector shapes, gradients, bitmaps,
                        motion, colour changes, transparency; 1.5 to 3 s)
  preview/<name>.png    a 64x64 picture of one frame, drawn from the same shapes
  Default.aspx          the catalogue page: a grid of the previews; a click
                        hands the file name to the client through external.MF
  LICENSE.txt

Run again to regenerate; the output is deterministic.
"""
import html
import importlib.util
import math
import os

import swfwriter as swf

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "server", "web", "MF")
SIZE = 160
FPS = 20

_spec = importlib.util.spec_from_file_location("make_assets", os.path.join(HERE, "make-assets.py"))
_assets = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_assets)


# ---------------------------------------------------------------- matrices
def mul(m, n):
    """m after n."""
    a, b, c, d, tx, ty = m
    e, f, g, h, ux, uy = n
    return (a * e + c * f, b * e + d * f, a * g + c * h, b * g + d * h,
            a * ux + c * uy + tx, b * ux + d * uy + ty)


def about(px, py, dx=0.0, dy=0.0, rot=0.0, sx=1.0, sy=None):
    """Scale and turn (degrees) about (px, py), then move by (dx, dy)."""
    sy = sx if sy is None else sy
    r = math.radians(rot)
    cs, sn = math.cos(r), math.sin(r)
    a, b, c, d = cs * sx, sn * sx, -sn * sy, cs * sy
    return (a, b, c, d, px + dx - (a * px + c * py), py + dy - (b * px + d * py))


IDENTITY = (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)


def wave(t, cycles=1.0, phase=0.0):
    return math.sin(2 * math.pi * (t * cycles + phase))


# ---------------------------------------------------------------- scenes
class Scene:
    def __init__(self, name, title, seconds):
        self.name, self.title = name, title
        self.frames = int(round(seconds * FPS))
        self.parts = []  # (paths, fill, line, motion)
        self.preview_t = 0.3  # the moment the preview shows
        self.bitmaps = {}

    def part(self, paths, fill, motion=None, line=None):
        """motion(t) -> (matrix, (mult, add)) or a matrix alone; t runs 0..1."""
        self.parts.append((paths if isinstance(paths[0], list) else [paths], fill, line,
                           motion or (lambda t: IDENTITY)))

    def state(self, motion, t):
        r = motion(t)
        if len(r) == 2 and isinstance(r[0], tuple) and len(r[0]) == 6:
            return r
        return r, None


def sparkle_bitmap():
    px = []
    for y in range(16):
        row = []
        for x in range(16):
            dx, dy = x - 7.5, y - 7.5
            d = math.hypot(dx, dy)
            cross = max(0.0, 1 - min(abs(dx), abs(dy)) / 1.6) * max(0.0, 1 - d / 8)
            glow = max(0.0, 1 - d / 5)
            a = min(1.0, cross + glow * 0.8)
            row.append((255, 250, 200 + int(55 * glow), int(255 * a)))
        px.append(row)
    return 16, 16, px


def stripes_bitmap():
    px = [[(220, 40, 60, 255) if (x + y) % 8 < 4 else (255, 240, 240, 255) for x in range(8)]
          for y in range(8)]
    return 8, 8, px


SPARKLE, STRIPES = 1, 2
YELLOW = [(0, (255, 250, 170, 255)), (170, (255, 215, 60, 255)), (255, (235, 150, 20, 255))]
DARK = (60, 40, 30, 255)


def face(s, cx=80, cy=84, r=58, stops=YELLOW, motion=None):
    s.part(swf.circle(cx, cy, r), swf.radial(cx - r * 0.3, cy - r * 0.35, r * 1.4, stops), motion,
           line=(2, (150, 90, 20, 255)))


def smile():
    s = Scene("smile", "微笑", 2)
    bounce = lambda t: about(80, 84, dy=-abs(wave(t, 2)) * 14)
    face(s, motion=bounce)
    for ex in (58, 102):
        blink = (lambda t: mul(bounce(t), about(80, 68, sy=0.12 if 0.45 < t < 0.55 else 1)))
        s.part(swf.circle(ex, 68, 7, 11), swf.solid(DARK), blink)
    mouth = [("M", 50, 96), ("Q", 80, 132, 110, 96), ("Q", 80, 116, 50, 96)]
    s.part(mouth, swf.solid((170, 40, 40)), bounce)
    for cx in (44, 116):
        s.part(swf.circle(cx, 96, 9, 5), swf.solid((255, 120, 120, 120)), bounce)
    return s


def heart_scene():
    s = Scene("heart", "心动", 2)
    s.preview_t = 0.75

    def beat(t):
        k = 1 + 0.15 * max(0.0, wave(t, 3))
        return about(80, 84, sx=k), ((1, 1, 1, 1), (0, int(60 * (1 + wave(t))), int(60 * (1 + wave(t))), 0))
    s.part(swf.heart(80, 84, 52), swf.radial(62, 62, 80, [(0, (255, 140, 150, 255)), (255, (200, 0, 40, 255))]), beat)
    for i, (x, phase) in enumerate(((40, 0.0), (120, 0.5))):
        s.part(swf.heart(x, 120, 12), swf.solid((255, 80, 120)),
               lambda t, phase=phase: (about(0, 0, dy=-80 * ((t + phase) % 1)),
                                       ((1, 1, 1, 1 - (t + phase) % 1), (0, 0, 0, 0))))
    return s


def star_scene():
    s = Scene("star", "星星", 2.5)
    s.part(swf.star(80, 80, 62, 26), swf.linear(30, 20, 130, 140, [(0, (255, 250, 150, 255)), (128, (255, 200, 0, 255)), (255, (230, 120, 0, 255))]),
           lambda t: about(80, 80, rot=360 * t, sx=1 + 0.08 * wave(t, 2)), line=(2, (180, 100, 0, 255)))
    for i, (x, y) in enumerate(((28, 30), (132, 40), (120, 136), (30, 126))):
        s.part(swf.box(x - 8, y - 8, x + 8, y + 8), swf.bitmap_fill(SPARKLE, x - 8, y - 8),
               lambda t, x=x, y=y, i=i: (about(x, y, sx=0.6 + 0.8 * abs(wave(t, 2, i / 4))),
                                          ((1, 1, 1, abs(wave(t, 2, i / 4))), (0, 0, 0, 0))))
    return s


def rain():
    s = Scene("rain", "下雨", 2)
    drift = lambda t: about(80, 60, dx=6 * wave(t))
    grey = [(0, (250, 250, 255, 255)), (255, (150, 160, 175, 255))]
    for cx, cy, r in ((55, 62, 24), (85, 50, 30), (112, 64, 22), (80, 72, 26)):
        s.part(swf.circle(cx, cy, r), swf.radial(cx - 8, cy - 10, r * 1.6, grey), drift)
    for i, x in enumerate((50, 72, 94, 116)):
        drop = [("M", x, 0), ("Q", x + 6, 10, x, 14), ("Q", x - 6, 10, x, 0)]
        s.part(drop, swf.solid((60, 130, 240, 220)),
               lambda t, i=i: (about(0, 0, dy=92 + 60 * ((t * 2 + i * 0.27) % 1)),
                               ((1, 1, 1, 1 - (t * 2 + i * 0.27) % 1), (0, 0, 0, 0))))
    return s


def sun():
    s = Scene("sun", "阳光", 3)
    s.part(swf.star(80, 80, 74, 50, n=12), swf.solid((255, 150, 30)), lambda t: about(80, 80, rot=120 * t))
    face(s, 80, 80, 46, [(0, (255, 255, 200, 255)), (255, (255, 200, 40, 255))])
    s.part([swf.box(46, 66, 76, 80), swf.box(84, 66, 114, 80), swf.box(74, 68, 86, 72)],
           swf.linear(0, 66, 0, 80, [(0, (80, 80, 90, 255)), (255, (10, 10, 20, 255))]),
           lambda t: about(80, 72, dy=-3 * max(0.0, wave(t, 1.5))))
    s.part([("M", 60, 94), ("Q", 80, 112, 100, 94), ("Q", 80, 104, 60, 94)], swf.solid((160, 60, 30)))
    return s


def kiss():
    s = Scene("kiss", "飞吻", 2)
    face(s, stops=[(0, (255, 230, 230, 255)), (255, (250, 170, 180, 255))])
    for ex in (60, 100):
        s.part([("M", ex - 10, 70), ("Q", ex, 60, ex + 10, 70), ("Q", ex, 64, ex - 10, 70)], swf.solid(DARK))
    s.part(swf.heart(80, 104, 12), swf.solid((220, 20, 60)), lambda t: about(80, 104, sx=1 + 0.3 * abs(wave(t, 2))))
    for i in range(3):
        s.part(swf.heart(100, 100, 9), swf.solid((255, 60, 110)),
               lambda t, i=i: (about(100, 100, dx=40 * ((t + i / 3) % 1), dy=-70 * ((t + i / 3) % 1),
                                     rot=30 * wave(t, 2, i / 3), sx=0.6 + (t + i / 3) % 1),
                               ((1, 1, 1, 1 - (t + i / 3) % 1), (0, 0, 0, 0))))
    return s


def angry():
    s = Scene("angry", "生气", 2)
    shake = lambda t: about(80, 84, dx=4 * wave(t, 8))

    def reddening(t):
        return shake(t), ((1, 1 - 0.5 * t, 1 - 0.6 * t, 1), (int(80 * t), 0, 0, 0))
    face(s, motion=reddening)
    for ex, tilt in ((58, 1), (102, -1)):
        s.part(swf.polygon([(ex - 14, 56 - 6 * tilt), (ex + 14, 56 + 6 * tilt), (ex + 14, 62 + 6 * tilt), (ex - 14, 62 - 6 * tilt)]),
               swf.solid(DARK), shake)
        s.part(swf.circle(ex, 74, 6), swf.solid(DARK), shake)
    s.part([("M", 56, 112), ("Q", 80, 92, 104, 112), ("Q", 80, 100, 56, 112)], swf.solid((120, 20, 20)), shake)
    for i, x in enumerate((30, 130)):
        s.part(swf.circle(x, 30, 10), swf.solid((200, 200, 210, 200)),
               lambda t, i=i, x=x: (about(x, 30, dy=-20 * ((t * 2 + i / 2) % 1), sx=0.5 + 1.5 * ((t * 2 + i / 2) % 1)),
                               ((1, 1, 1, 1 - (t * 2 + i / 2) % 1), (0, 0, 0, 0))))
    return s


def cry():
    s = Scene("cry", "大哭", 2)
    face(s, stops=[(0, (230, 245, 255, 255)), (255, (140, 190, 240, 255))])
    for ex in (58, 102):
        s.part([("M", ex - 12, 70), ("Q", ex, 80, ex + 12, 70), ("Q", ex, 74, ex - 12, 70)], swf.solid(DARK))
        for k in range(2):
            s.part([("M", ex, 76), ("Q", ex + 6, 86, ex, 92), ("Q", ex - 6, 86, ex, 76)],
                   swf.solid((70, 150, 255, 230)),
                   lambda t, k=k: (about(0, 0, dy=60 * ((t * 2 + k / 2) % 1)),
                                   ((1, 1, 1, 1 - ((t * 2 + k / 2) % 1) ** 2), (0, 0, 0, 0))))
    s.part(swf.circle(80, 114, 14, 10), swf.solid((120, 30, 40)), lambda t: about(80, 114, sy=0.7 + 0.3 * abs(wave(t, 4))))
    return s


def gift():
    s = Scene("gift", "礼物", 2.5)
    hop = lambda t: about(80, 150, dy=-8 * abs(wave(t, 2)) if t < 0.5 else 0)
    s.part(swf.box(40, 84, 120, 148), swf.bitmap_fill(STRIPES, 40, 84, scale=2, repeat=True), hop,
           line=(2, (120, 20, 30, 255)))
    s.part(swf.box(74, 84, 86, 148), swf.solid((255, 215, 0)), hop)

    def lid(t):
        k = max(0.0, (t - 0.5) * 2)
        return mul(hop(t), about(40, 84, dy=-40 * k, rot=-25 * k))
    s.part(swf.box(34, 70, 126, 86), swf.solid((200, 20, 50)), lid, line=(2, (120, 20, 30, 255)))
    s.part(swf.star(80, 90, 30, 13), swf.radial(80, 90, 30, [(0, (255, 255, 220, 255)), (255, (255, 190, 0, 255))]),
           lambda t: (about(80, 90, dy=-50 * max(0.0, (t - 0.55) * 2.2), sx=max(0.01, (t - 0.55) * 2.2), rot=200 * t),
                      ((1, 1, 1, 1 if t > 0.55 else 0), (0, 0, 0, 0))))
    return s


def rocket():
    s = Scene("rocket", "火箭", 2)
    for i, (x, y) in enumerate(((20, 20), (140, 30), (30, 140), (130, 120), (80, 16))):
        s.part(swf.box(x - 6, y - 6, x + 6, y + 6), swf.bitmap_fill(SPARKLE, x - 8, y - 8),
               lambda t, i=i: ((about(0, 0)), ((1, 1, 1, 0.3 + 0.7 * abs(wave(t, 3, i / 5))), (0, 0, 0, 0))))
    fly = lambda t: about(80, 80, dx=-60 + 120 * t, dy=60 - 120 * t, rot=45)

    def flame(t):
        return mul(fly(t), about(80, 112, sy=0.7 + 0.5 * abs(wave(t, 6)))), \
            ((1, 1, 1, 1), (0, int(80 * abs(wave(t, 5))), 0, 0))
    s.part([("M", 70, 104), ("Q", 80, 140, 90, 104)], swf.solid((255, 110, 0)), flame)
    body = [("M", 80, 30), ("Q", 100, 50, 96, 106), ("L", 64, 106), ("Q", 60, 50, 80, 30)]
    s.part(body, swf.linear(62, 0, 98, 0, [(0, (150, 150, 160, 255)), (110, (250, 250, 255, 255)), (255, (120, 120, 135, 255))]), fly,
           line=(1.5, (60, 60, 70, 255)))
    s.part(swf.circle(80, 62, 8), swf.radial(77, 59, 10, [(0, (200, 240, 255, 255)), (255, (40, 110, 200, 255))]), fly)
    s.part([swf.polygon([(64, 86), (50, 110), (64, 106)]), swf.polygon([(96, 86), (96, 106), (110, 110)])], swf.solid((220, 40, 40)), fly)
    return s


def flower():
    s = Scene("flower", "鲜花", 3)
    s.part([("M", 80, 150), ("Q", 70, 120, 80, 90), ("L", 84, 90), ("Q", 74, 120, 84, 150)], swf.solid((60, 160, 60)))
    s.part(swf.circle(66, 128, 12, 5), swf.solid((80, 190, 80)), lambda t: about(78, 128, rot=-20 + 10 * wave(t)))
    spin = lambda t: (about(80, 64, rot=90 * t), ((1, 1, 1, 1), (int(60 * wave(t)), 0, int(60 * wave(t, 1, 0.25)), 0)))
    for i in range(6):
        a = i * 60
        petal = swf.circle(80, 40, 11, 20)
        s.part(petal, swf.radial(80, 50, 28, [(0, (255, 240, 250, 255)), (255, (240, 90, 170, 255))]),
               lambda t, a=a: (mul(spin(t)[0], about(80, 64, rot=a)), spin(t)[1]))
    s.part(swf.circle(80, 64, 14), swf.radial(76, 60, 16, [(0, (255, 250, 180, 255)), (255, (230, 160, 0, 255))]))
    return s


def ghost():
    s = Scene("ghost", "幽灵", 2.5)
    float_ = lambda t: about(80, 80, dy=10 * wave(t), rot=5 * wave(t, 1, 0.25))
    body = [("M", 36, 140), ("L", 36, 70), ("Q", 36, 26, 80, 26), ("Q", 124, 26, 124, 70), ("L", 124, 140),
            ("Q", 113, 124, 102, 140), ("Q", 91, 124, 80, 140), ("Q", 69, 124, 58, 140), ("Q", 47, 124, 36, 140)]
    s.part(body, swf.radial(70, 60, 90, [(0, (255, 255, 255, 240)), (255, (200, 210, 255, 160))]),
           lambda t: (float_(t), ((1, 1, 1, 0.55 + 0.3 * wave(t, 2)), (0, 0, 0, 0))))
    for ex in (64, 96):
        s.part(swf.circle(ex, 66, 7, 10), swf.solid((30, 30, 60)), float_)
    s.part(swf.circle(80, 94, 8, 10), swf.solid((30, 30, 60, 200)), lambda t: mul(float_(t), about(80, 94, sy=0.5 + 0.5 * abs(wave(t, 2)))))
    return s


def fireworks():
    s = Scene("fireworks", "烟花", 2)
    s.preview_t = 0.55
    colours = [(255, 80, 80), (255, 200, 40), (80, 220, 120), (80, 160, 255), (220, 100, 255), (255, 140, 40)]
    for i in range(12):
        a = 2 * math.pi * i / 12
        c = colours[i % len(colours)]
        s.part(swf.circle(80, 80, 5), swf.solid(c),
               lambda t, a=a: (about(80, 80, dx=62 * t * math.cos(a), dy=62 * t * math.sin(a) + 20 * t * t, sx=1 + t),
                               ((1, 1, 1, 1 - t), (int(120 * t), int(120 * t), 0, 0))))
    s.part(swf.box(64, 64, 96, 96), swf.bitmap_fill(SPARKLE, 64, 64, scale=2),
           lambda t: (about(80, 80, sx=0.5 + 1.5 * t, rot=90 * t), ((1, 1, 1, max(0.0, 1 - 1.5 * t)), (0, 0, 0, 0))))
    return s


SCENES = [smile, heart_scene, star_scene, rain, sun, kiss, angry, cry, gift, rocket, flower, ghost, fireworks]
BITMAPS = {SPARKLE: sparkle_bitmap(), STRIPES: stripes_bitmap()}


# ---------------------------------------------------------------- writing
def write_swf(scene, path):
    tags = [swf.define_bitmap(bid, *bm) for bid, bm in BITMAPS.items()]
    first_shape = 10
    for i, (paths, fill, line, _) in enumerate(scene.parts):
        tags.append(swf.define_shape(first_shape + i, paths, fill, line))
    for f in range(scene.frames):
        t = f / scene.frames
        for i, (_, _, _, motion) in enumerate(scene.parts):
            m, cx = scene.state(motion, t)
            tags.append(swf.place(i + 1, first_shape + i if f == 0 else None, m, cx, move=f > 0))
        tags.append(swf.show_frame())
    data = swf.movie(SIZE, SIZE, FPS, scene.frames, tags)
    with open(path, "wb") as fh:
        fh.write(data)
    return len(data)


# ---------------------------------------------------------------- previews
def invert(m):
    a, b, c, d, tx, ty = m
    det = a * d - b * c
    if abs(det) < 1e-12:
        return None
    ia, ib, ic, id_ = d / det, -b / det, -c / det, a / det
    return (ia, ib, ic, id_, -(ia * tx + ic * ty), -(ib * tx + id_ * ty))


def apply(m, x, y):
    return m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]


def colour_at(fill, x, y):
    """Fill colour at shape point (x, y) in pixels."""
    kind = fill[0]
    if kind == "solid":
        return fill[1]
    if kind == "bitmap":
        _, bid, (bx, by, scale), repeat = fill
        w, h, px = BITMAPS[bid]
        u, v = int((x - bx) / scale), int((y - by) / scale)
        if repeat:
            u, v = u % w, v % h
        u, v = min(max(u, 0), w - 1), min(max(v, 0), h - 1)
        return px[v][u]
    inv = invert(swf.gradient_matrix(fill))
    # The matrix maps gradient units to twips; pixels are TWIPS times fewer.
    gx, gy = apply(inv, x, y)
    gx, gy = gx * swf.TWIPS, gy * swf.TWIPS
    if kind == "radial":
        pos = math.hypot(gx, gy) / 16384 * 255
    else:
        pos = (gx / 16384 + 1) / 2 * 255
    stops = fill[2]
    pos = min(max(pos, stops[0][0]), stops[-1][0])
    for (r0, c0), (r1, c1) in zip(stops, stops[1:]):
        if r0 <= pos <= r1:
            k = 0 if r1 == r0 else (pos - r0) / (r1 - r0)
            return tuple(int(c0[j] + (c1[j] - c0[j]) * k) for j in range(4))
    return stops[-1][1]


def preview(scene, path, size=64, ss=3):
    t = scene.preview_t
    grid = size * ss
    scale = grid / SIZE
    acc = [[[0.0, 0.0, 0.0, 0.0] for _ in range(grid)] for _ in range(grid)]
    for paths, fill, _, motion in scene.parts:
        m, cx = scene.state(motion, t)
        inv = invert(m)
        if inv is None:
            continue
        mult, add = cx if cx else ((1, 1, 1, 1), (0, 0, 0, 0))
        edges = []
        for p in paths:
            pts = [apply(m, x, y) for x, y in swf.flatten(p)]
            pts = [(x * scale, y * scale) for x, y in pts]
            edges += list(zip(pts, pts[1:] + pts[:1]))
        for row in range(grid):
            yc = row + 0.5
            xs = sorted(x0 + (yc - y0) * (x1 - x0) / (y1 - y0)
                        for (x0, y0), (x1, y1) in edges if (y0 <= yc) != (y1 <= yc))
            for x_start, x_end in zip(xs[0::2], xs[1::2]):
                for col in range(max(0, int(x_start + 0.5)), min(grid, int(x_end + 0.5))):
                    sx, sy = apply(inv, (col + 0.5) / scale, yc / scale)
                    c = colour_at(fill, sx, sy)
                    c = [min(255, max(0, c[j] * mult[j] + add[j])) for j in range(4)]
                    a = c[3] / 255
                    dst = acc[row][col]
                    for j in range(3):
                        dst[j] = c[j] * a + dst[j] * (1 - a)
                    dst[3] = a + dst[3] * (1 - a)
    canvas = _assets.Canvas(size, size)
    for y in range(size):
        for x in range(size):
            r = g = b = a = 0.0
            for dy in range(ss):
                for dx in range(ss):
                    p = acc[y * ss + dy][x * ss + dx]
                    r, g, b, a = r + p[0], g + p[1], b + p[2], a + p[3]
            n = ss * ss
            if a > 0:
                canvas.px[y][x] = (int(r / a), int(g / a), int(b / a), int(255 * a / n))
    _assets.write_png(path, canvas)


CATALOGUE = """<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>魔法表情</title>
<style>
body {{ margin: 0; padding: 6px; font: 12px sans-serif; background: #f4f7fc; user-select: none; }}
.grid {{ display: grid; grid-template-columns: repeat(auto-fill, 74px); gap: 6px; justify-content: center; }}
.item {{ width: 74px; height: 86px; border: 1px solid #c8d4e8; border-radius: 4px; background: #fff;
        text-align: center; cursor: pointer; }}
.item:hover {{ border-color: #3a78d8; background: #eaf2ff; }}
.item img {{ width: 64px; height: 64px; margin-top: 3px; }}
.item div {{ color: #345; }}
</style>
</head>
<body>
<div class="grid">
{items}
</div>
<script>
// The client shows this page and takes the chosen file name through its
// external function "MF", which also closes the window.
function pick(name) {{
  if (window.external && window.external.MF) window.external.MF(name);
}}
document.querySelectorAll('.item').forEach(function (el) {{
  el.addEventListener('click', function () {{ pick(el.dataset.name); }});
}});
</script>
</body>
</html>
"""

LICENSE = """ZEVI emoticons

Every file under this folder (*.swf, preview/*.png, Default.aspx) is the ZEVI
project's own work, drawn by scripts/make-emoticons.py (with
scripts/swfwriter.py) using only the Python standard library; it contains no
outside artwork. The files are licensed under the same terms as the rest of the
ZEVI sources and may be regenerated at any time with

    python3 scripts/make-emoticons.py
"""


def main():
    os.makedirs(os.path.join(OUT, "preview"), exist_ok=True)
    items = []
    for make in SCENES:
        scene = make()
        size = write_swf(scene, os.path.join(OUT, scene.name + ".swf"))
        preview(scene, os.path.join(OUT, "preview", scene.name + ".png"))
        items.append('<div class="item" data-name="%s.swf" title="%s"><img src="preview/%s.png" alt="%s"><div>%s</div></div>'
                     % (scene.name, html.escape(scene.title), scene.name, html.escape(scene.title), html.escape(scene.title)))
        print("%-10s %3d frames %6d bytes" % (scene.name, scene.frames, size))
    with open(os.path.join(OUT, "Default.aspx"), "w", encoding="utf-8") as fh:
        fh.write(CATALOGUE.format(items="\n".join(items)))
    with open(os.path.join(OUT, "LICENSE.txt"), "w", encoding="utf-8") as fh:
        fh.write(LICENSE)


if __name__ == "__main__":
    main()
