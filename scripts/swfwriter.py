"""Writes small animated SWF movies: filled vector shapes (solid colours,
linear and radial gradients, bitmap fills), 32-bit bitmaps with alpha,
placement with a matrix and a colour transform on every frame.

Coordinates are pixels (floats); the writer turns them into twips.
A path is a list of segments: ("M", x, y), ("L", x, y), ("Q", cx, cy, x, y).
"""
import math
import struct
import zlib

TWIPS = 20


class Bits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def ub(self, value, nbits):
        for i in range(nbits - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                self.acc = self.n = 0

    def sb(self, value, nbits):
        self.ub(value & ((1 << nbits) - 1), nbits)

    def align(self):
        if self.n:
            self.out.append(self.acc << (8 - self.n))
            self.acc = self.n = 0

    def bytes(self):
        self.align()
        return bytes(self.out)


def sbits(*values):
    """Bits a signed field needs to hold every value."""
    n = 1
    for v in values:
        v = int(v)
        need = (v.bit_length() if v >= 0 else (~v).bit_length()) + 1
        n = max(n, need)
    return n


def rect(xmin, xmax, ymin, ymax):
    vals = [int(round(v * TWIPS)) for v in (xmin, xmax, ymin, ymax)]
    b = Bits()
    n = sbits(*vals)
    b.ub(n, 5)
    for v in vals:
        b.sb(v, n)
    return b.bytes()


def matrix(a=1.0, b=0.0, c=0.0, d=1.0, tx=0.0, ty=0.0):
    """x' = a*x + c*y + tx, y' = b*x + d*y + ty; tx, ty in pixels."""
    bits = Bits()
    sa, sd = int(round(a * 65536)), int(round(d * 65536))
    if (sa, sd) != (65536, 65536):
        bits.ub(1, 1)
        n = sbits(sa, sd)
        bits.ub(n, 5)
        bits.sb(sa, n)
        bits.sb(sd, n)
    else:
        bits.ub(0, 1)
    rb, rc = int(round(b * 65536)), int(round(c * 65536))
    if (rb, rc) != (0, 0):
        bits.ub(1, 1)
        n = sbits(rb, rc)
        bits.ub(n, 5)
        bits.sb(rb, n)
        bits.sb(rc, n)
    else:
        bits.ub(0, 1)
    t = [int(round(tx * TWIPS)), int(round(ty * TWIPS))]
    n = sbits(*t) if any(t) else 0
    bits.ub(n, 5)
    for v in t if n else []:
        bits.sb(v, n)
    return bits.bytes()


def cxform_alpha(mult=(1, 1, 1, 1), add=(0, 0, 0, 0)):
    m = [int(round(v * 256)) for v in mult]
    a = [int(v) for v in add]
    has_mult = m != [256, 256, 256, 256]
    has_add = any(a)
    b = Bits()
    b.ub(1 if has_add else 0, 1)
    b.ub(1 if has_mult else 0, 1)
    vals = (m if has_mult else []) + (a if has_add else [])
    n = sbits(*vals) if vals else 1
    b.ub(n, 4)
    for v in vals:
        b.sb(v, n)
    return b.bytes()


def tag(code, body):
    if len(body) < 63:
        return struct.pack("<H", (code << 6) | len(body)) + body
    return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body


def rgba(c):
    return bytes((c[0], c[1], c[2], c[3] if len(c) > 3 else 255))


# ---- fills: what a shape part is painted with
def solid(c):
    return ("solid", tuple(c) + ((255,) if len(c) == 3 else ()))


def radial(cx, cy, r, stops):
    """stops: [(ratio 0..255, rgba), ...]"""
    return ("radial", (cx, cy, r), stops)


def linear(x0, y0, x1, y1, stops):
    return ("linear", (x0, y0, x1, y1), stops)


def bitmap_fill(bitmap_id, x, y, scale=1.0, repeat=False):
    return ("bitmap", bitmap_id, (x, y, scale), repeat)


def gradient_matrix(fill):
    """Maps the gradient square (-16384..16384) onto the fill's geometry."""
    if fill[0] == "radial":
        cx, cy, r = fill[1]
        s = r * TWIPS / 16384.0
        return (s, 0.0, 0.0, s, cx, cy)
    x0, y0, x1, y1 = fill[1]
    length = math.hypot(x1 - x0, y1 - y0)
    s = length * TWIPS / 32768.0
    ang = math.atan2(y1 - y0, x1 - x0)
    return (s * math.cos(ang), s * math.sin(ang), -s * math.sin(ang), s * math.cos(ang),
            (x0 + x1) / 2, (y0 + y1) / 2)


def fill_style(fill):
    kind = fill[0]
    if kind == "solid":
        return b"\x00" + rgba(fill[1])
    if kind in ("radial", "linear"):
        out = bytes((0x12 if kind == "radial" else 0x10,))
        out += matrix(*gradient_matrix(fill))
        stops = fill[2]
        out += bytes((len(stops) & 0x0F,))
        for ratio, c in stops:
            out += bytes((ratio,)) + rgba(c)
        return out
    _, bid, (x, y, scale), repeat = fill
    # The bitmap matrix is in twips per bitmap pixel.
    out = bytes((0x42 if repeat else 0x41,)) + struct.pack("<H", bid)
    return out + matrix(scale * TWIPS, 0, 0, scale * TWIPS, x, y)


def flatten(path, steps=8):
    """The path's points with curves cut into lines (for bounds and previews)."""
    pts = []
    cur = (0.0, 0.0)
    for seg in path:
        if seg[0] in ("M", "L"):
            cur = (seg[1], seg[2])
            pts.append(cur)
        else:
            _, cx, cy, x, y = seg
            for i in range(1, steps + 1):
                t = i / steps
                px = (1 - t) ** 2 * cur[0] + 2 * (1 - t) * t * cx + t * t * x
                py = (1 - t) ** 2 * cur[1] + 2 * (1 - t) * t * cy + t * t * y
                pts.append((px, py))
            cur = (x, y)
    return pts


def define_shape(shape_id, paths, fill, line=None):
    """DefineShape3: every path filled with `fill` (fill style 1 on the right
    of clockwise paths), outlined when line = (width px, rgba)."""
    pts = [p for path in paths for p in flatten(path)]
    pad = (line[0] / 2 if line else 0) + 1
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    body = struct.pack("<H", shape_id)
    body += rect(min(xs) - pad, max(xs) + pad, min(ys) - pad, max(ys) + pad)
    body += b"\x01" + fill_style(fill)
    if line:
        body += b"\x01" + struct.pack("<H", int(line[0] * TWIPS)) + rgba(line[1])
    else:
        body += b"\x00"
    b = Bits()
    b.ub(1, 4)  # fill bits
    b.ub(1 if line else 0, 4)  # line bits
    first = True
    for path in paths:
        x0, y0 = int(round(path[0][1] * TWIPS)), int(round(path[0][2] * TWIPS))
        # style change: new fill and line only once
        b.ub(0, 1)
        b.ub(0, 1)  # new styles
        b.ub(1 if (line and first) else 0, 1)  # line style
        b.ub(1 if first else 0, 1)  # fill style 1
        b.ub(0, 1)  # fill style 0
        b.ub(1, 1)  # move to
        n = sbits(x0, y0)
        b.ub(n, 5)
        b.sb(x0, n)
        b.sb(y0, n)
        if first:
            b.ub(1, 1)
            if line:
                b.ub(1, 1)
        first = False
        cx_, cy_ = x0, y0
        for seg in path[1:]:
            if seg[0] == "L":
                x, y = int(round(seg[1] * TWIPS)), int(round(seg[2] * TWIPS))
                dx, dy = x - cx_, y - cy_
                if dx == 0 and dy == 0:
                    continue
                n = max(sbits(dx, dy), 2)
                b.ub(1, 1)
                b.ub(1, 1)
                b.ub(n - 2, 4)
                b.ub(1, 1)  # general line
                b.sb(dx, n)
                b.sb(dy, n)
                cx_, cy_ = x, y
            else:
                qx, qy = int(round(seg[1] * TWIPS)), int(round(seg[2] * TWIPS))
                x, y = int(round(seg[3] * TWIPS)), int(round(seg[4] * TWIPS))
                d = (qx - cx_, qy - cy_, x - qx, y - qy)
                n = max(sbits(*d), 2)
                b.ub(1, 1)
                b.ub(0, 1)
                b.ub(n - 2, 4)
                for v in d:
                    b.sb(v, n)
                cx_, cy_ = x, y
    b.ub(0, 6)  # end of shape
    body += b.bytes()
    return tag(32, body)


def define_bitmap(bitmap_id, width, height, pixels):
    """DefineBitsLossless2 (32-bit, premultiplied ARGB); pixels: rows of rgba."""
    raw = bytearray()
    for row in pixels:
        for r, g, b, a in row:
            raw += bytes((a, r * a // 255, g * a // 255, b * a // 255))
    body = struct.pack("<HBHH", bitmap_id, 5, width, height) + zlib.compress(bytes(raw), 9)
    return tag(36, body)


def place(depth, char_id, mtx, cx=None, move=False):
    flags = 0x04  # matrix
    if char_id is not None:
        flags |= 0x02
    if move:
        flags |= 0x01
    if cx is not None:
        flags |= 0x08
    body = bytes((flags,)) + struct.pack("<H", depth)
    if char_id is not None:
        body += struct.pack("<H", char_id)
    body += matrix(*mtx)
    if cx is not None:
        body += cxform_alpha(*cx)
    return tag(26, body)


def show_frame():
    return tag(1, b"")


def movie(width, height, fps, frames, body_tags, background=(255, 255, 255), compress=True):
    tags = tag(9, bytes(background[:3])) + b"".join(body_tags) + tag(0, b"")
    head = rect(0, width, 0, height) + struct.pack("<HH", int(fps * 256), frames)
    payload = head + tags
    length = 8 + len(payload)
    if compress:
        return b"CWS" + bytes((8,)) + struct.pack("<I", length) + zlib.compress(payload, 9)
    return b"FWS" + bytes((8,)) + struct.pack("<I", length) + payload


# ---- path helpers
def circle(cx, cy, r, ry=None):
    """A closed ellipse of eight quadratic curves, clockwise on screen."""
    ry = r if ry is None else ry
    k = 1 / math.cos(math.pi / 8)
    path = [("M", cx + r, cy)]
    for i in range(1, 9):
        a0, a1 = (i - 1) * math.pi / 4, i * math.pi / 4
        am = (a0 + a1) / 2
        path.append(("Q", cx + r * k * math.cos(am), cy + ry * k * math.sin(am),
                     cx + r * math.cos(a1), cy + ry * math.sin(a1)))
    return path


def polygon(points):
    path = [("M",) + tuple(points[0])]
    path += [("L",) + tuple(p) for p in points[1:]]
    path.append(("L",) + tuple(points[0]))
    return path


def star(cx, cy, r_out, r_in, n=5, turn=-math.pi / 2):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = turn + i * math.pi / n
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return polygon(pts)


def box(x0, y0, x1, y1):
    return polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


def heart(cx, cy, s):
    return [("M", cx, cy + s * 0.9),
            ("Q", cx - s * 1.2, cy + s * 0.1, cx - s * 0.9, cy - s * 0.35),
            ("Q", cx - s * 0.5, cy - s * 0.95, cx, cy - s * 0.35),
            ("Q", cx + s * 0.5, cy - s * 0.95, cx + s * 0.9, cy - s * 0.35),
            ("Q", cx + s * 1.2, cy + s * 0.1, cx, cy + s * 0.9)]
