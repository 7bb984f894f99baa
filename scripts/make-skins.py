#!/usr/bin/python3
"""Draws the client's two skins and writes their skin files.

Writes client/assets/skins/light.skn (the program's blue on light grey) and
client/assets/skins/dark.skn (for dark desktops). Each file carries one
picture, controls.png, with every control part drawn into it, the colours of
the windows and one object per kind of control whose image sections point
into the picture. The byte layout is the one veneer/include/veneer/SkinFile.h
and SkinObjects.h describe; the library reads these files and writes them
back byte for byte (veneer_tests checks it).

Every text colour pair is checked against the WCAG AA contrast ratio (4.5:1)
before anything is written.

Needs Debian's python3-pil (run with the system Python:
/usr/bin/python3 scripts/make-skins.py). The output is deterministic.
"""
import io
import os
import struct

from PIL import Image, ImageDraw

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "client", "assets", "skins")

# Object types and stretch modes of the skin file.
WINDOW, SCROLLBAR, STATIC, BUTTON, CHECKBOX = 0, 3, 5, 6, 7
GROUPBOX, RADIO, COMBOBOX, EDIT, LISTBOX, HEADER, MENU = 8, 9, 10, 11, 12, 13, 14
PROGRESS, SLIDER, SPIN, TAB, TOOLBAR, STATUSBAR = 15, 16, 17, 18, 19, 20
NO_STRETCH, STRETCH_ALL, STRETCH_CLIENT = 0, 1, 3

COLOUR_ROLES = [
    "window", "windowText", "base", "alternateBase", "text", "button", "buttonText",
    "highlight", "highlightedText", "link", "toolTipBase", "toolTipText", "placeholder",
    "disabledText", "border", "buttonHighlight", "inactiveCaption", "captionText", "light",
    "midlight", "mid", "dark", "shadow", "brightText",
]

LIGHT = {
    "window": "#eef3fa", "windowText": "#1a1f29", "base": "#ffffff", "alternateBase": "#f3f7fc",
    "text": "#1a1f29", "button": "#e3edfa", "buttonText": "#13233d", "highlight": "#1e63c4",
    "highlightedText": "#ffffff", "link": "#1456b0", "toolTipBase": "#fffbe6",
    "toolTipText": "#1a1f29", "placeholder": "#667085", "disabledText": "#5c6370",
    "border": "#8aaede", "buttonHighlight": "#1e63c4", "inactiveCaption": "#dfe8f5",
    "captionText": "#13233d", "light": "#ffffff", "midlight": "#f4f8fd", "mid": "#b8cbe6",
    "dark": "#7d93b4", "shadow": "#4a5568", "brightText": "#ffffff",
    # drawing only
    "btnTop": "#fbfdff", "btnBottom": "#d9e7f9", "btnHoverTop": "#ffffff",
    "btnHoverBottom": "#cfe2fb", "btnPressed": "#bcd4f4", "btnDisabled": "#eceff3",
    "btnDisabledBorder": "#c3cad4", "accent": "#1e63c4", "accentLight": "#5b93e3",
    "track": "#e4ebf5", "thumb": "#a9c1e4", "thumbHover": "#86a9dd", "thumbPressed": "#5b8bd3",
    "arrow": "#3a5a8c", "hoverItem": "#dbe8fa", "header": "#e9f0fa", "tabSelected": "#ffffff",
    "groupBorder": "#b8cbe6", "menuBorder": "#9db8e0", "tabBorder": "#9db8e0",
}

DARK = {
    "window": "#1f2328", "windowText": "#e6e9ed", "base": "#16191d", "alternateBase": "#1c2025",
    "text": "#e6e9ed", "button": "#2d333b", "buttonText": "#eef1f4", "highlight": "#2f6fcc",
    "highlightedText": "#ffffff", "link": "#7cb7ff", "toolTipBase": "#2d333b",
    "toolTipText": "#eef1f4", "placeholder": "#9aa4af", "disabledText": "#8b949e",
    "border": "#4a5361", "buttonHighlight": "#4c8ee6", "inactiveCaption": "#2d333b",
    "captionText": "#e6e9ed", "light": "#3a414b", "midlight": "#323841", "mid": "#262b31",
    "dark": "#111316", "shadow": "#000000", "brightText": "#ffffff",
    "btnTop": "#3a414b", "btnBottom": "#2d333b", "btnHoverTop": "#444c57",
    "btnHoverBottom": "#353c46", "btnPressed": "#23282e", "btnDisabled": "#262a30",
    "btnDisabledBorder": "#363c44", "accent": "#4c8ee6", "accentLight": "#2f6fcc",
    "track": "#23272d", "thumb": "#4a5361", "thumbHover": "#5c6675", "thumbPressed": "#6f7b8c",
    "arrow": "#c4cbd3", "hoverItem": "#2a3440", "header": "#2a2f36", "tabSelected": "#16191d",
    "groupBorder": "#3d4450", "menuBorder": "#4a5361", "tabBorder": "#4a5361",
}

# Text on its background: every pair must reach WCAG AA (4.5:1).
TEXT_PAIRS = [
    ("windowText", "window"), ("text", "base"), ("text", "alternateBase"),
    ("buttonText", "btnTop"), ("buttonText", "btnBottom"), ("buttonText", "btnPressed"),
    ("buttonText", "btnHoverBottom"), ("highlightedText", "highlight"), ("link", "base"),
    ("toolTipText", "toolTipBase"), ("placeholder", "base"), ("disabledText", "window"),
    ("disabledText", "btnDisabled"), ("text", "hoverItem"), ("windowText", "header"),
]


def rgb(hex_colour):
    h = hex_colour.lstrip("#")
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def luminance(hex_colour):
    def channel(c):
        c = c / 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in rgb(hex_colour))
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def check_contrast(name, c):
    for fg, bg in TEXT_PAIRS:
        ratio = contrast(c[fg], c[bg])
        assert ratio >= 4.5, f"{name}: {fg} on {bg} has contrast {ratio:.2f}, below 4.5"


# ---- the picture ---------------------------------------------------------

class Atlas:
    """Places parts in rows of one picture and remembers their rectangles."""

    WIDTH = 256

    def __init__(self):
        self.parts = []
        self.x = self.y = self.row = 0

    def add(self, image):
        w, h = image.size
        if self.x + w > self.WIDTH:
            self.x, self.y, self.row = 0, self.y + self.row + 1, 0
        rect = (self.x, self.y, self.x + w, self.y + h)
        self.parts.append((image, rect))
        self.x += w + 1
        self.row = max(self.row, h)
        return rect

    def picture(self):
        height = self.y + self.row
        out = Image.new("RGBA", (self.WIDTH, height), (0, 0, 0, 0))
        for image, rect in self.parts:
            out.paste(image, rect[:2])
        data = io.BytesIO()
        out.save(data, "PNG", optimize=True)
        return data.getvalue()


def blank(w, h):
    return Image.new("RGBA", (w, h), (0, 0, 0, 0))


def gradient(w, h, top, bottom):
    img = blank(w, h)
    d = ImageDraw.Draw(img)
    t, b = rgb(top), rgb(bottom)
    for y in range(h):
        f = y / max(h - 1, 1)
        d.line([(0, y), (w - 1, y)], fill=tuple(round(t[i] + (b[i] - t[i]) * f) for i in range(3)))
    return img


def rounded(w, h, fill, border, radius=3, width=1):
    """A rounded rectangle; fill may be a colour or a (top, bottom) gradient."""
    mask = blank(w, h)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, w - 1, h - 1], radius, fill="#ffffff")
    body = gradient(w, h, *fill) if isinstance(fill, tuple) else Image.new("RGBA", (w, h), fill)
    img = blank(w, h)
    img.paste(body, (0, 0), mask)
    if border:
        ImageDraw.Draw(img).rounded_rectangle([0, 0, w - 1, h - 1], radius, outline=border,
                                              width=width)
    return img


def triangle(w, h, colour, direction, box=None):
    img = box.copy() if box else blank(w, h)
    d = ImageDraw.Draw(img)
    cx, cy, s = w / 2, h / 2, min(w, h) / 4
    points = {
        "up": [(cx - s, cy + s / 2), (cx + s, cy + s / 2), (cx, cy - s / 2)],
        "down": [(cx - s, cy - s / 2), (cx + s, cy - s / 2), (cx, cy + s / 2)],
        "left": [(cx + s / 2, cy - s), (cx + s / 2, cy + s), (cx - s / 2, cy)],
        "right": [(cx - s / 2, cy - s), (cx - s / 2, cy + s), (cx + s / 2, cy)],
    }[direction]
    d.polygon(points, fill=colour)
    return img


def check_mark(c, state, mark):
    """A 13 x 13 box: state 0 normal, 1 hover, 2 pressed, 3 disabled."""
    border = [c["border"], c["accent"], c["accent"], c["btnDisabledBorder"]][state]
    fill = [c["base"], c["base"], c["btnPressed"], c["btnDisabled"]][state]
    ink = c["disabledText"] if state == 3 else c["highlightedText"]
    if mark and state != 3:
        fill, border = c["highlight"], c["highlight"]
    img = rounded(13, 13, fill, border, radius=2)
    d = ImageDraw.Draw(img)
    if mark == "checked":
        d.line([(3, 6), (5, 9), (10, 3)], fill=ink, width=2)
    elif mark == "partial":
        d.rectangle([3, 5, 9, 7], fill=ink)
    return img


def radio_mark(c, state, on):
    border = [c["border"], c["accent"], c["accent"], c["btnDisabledBorder"]][state]
    fill = [c["base"], c["base"], c["btnPressed"], c["btnDisabled"]][state]
    img = blank(13, 13)
    d = ImageDraw.Draw(img)
    d.ellipse([0, 0, 12, 12], fill=fill, outline=border)
    if on:
        d.ellipse([3, 3, 9, 9], fill=c["disabledText"] if state == 3 else c["accent"])
    return img


def focus_frame(c):
    img = blank(13, 13)
    ImageDraw.Draw(img).rounded_rectangle([0, 0, 12, 12], 2, outline=c["accent"])
    return img


# ---- the skin file -------------------------------------------------------

def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def string(text):
    raw = text.encode("gbk")
    n = len(raw)
    if n < 255:
        head = bytes([n])
    elif n < 0xFFFE:
        head = b"\xff" + struct.pack("<H", n)
    else:
        head = b"\xff\xff\xff" + struct.pack("<I", n)
    return head + raw


def rect(r):
    return struct.pack("<4i", *r)


def colour(hex_colour):
    r, g, b = rgb(hex_colour)
    return u32(r << 16 | g << 8 | b)


def font(height=-12, weight=400, face=""):
    # Face empty: the program's own font is kept.
    return struct.pack("<5i", height, 0, 0, 0, weight) + bytes(8) + face.encode().ljust(32, b"\0")


def section(image="", source=(0, 0, 12, 12), margins=(0, 0, 0, 0), stretch=STRETCH_ALL):
    return image.encode().ljust(128, b"\0") + rect(source) + rect(margins) + u32(stretch)


def header(type_, name, anchors=0, position=(0, 0, 0, 0)):
    # Controls are placed by their windows: position, offset and shares 0.
    return (u32(anchors) + rect(position) + rect((0, 0, 0, 0)) + rect((0, 0, 0, 0)) + bytes(16)
            + u32(type_) + string(name) + string(""))


IMAGE = "controls.png"


def build(name, c):
    check_contrast(name, c)
    atlas = Atlas()

    def part(image, margins=(0, 0, 0, 0), stretch=STRETCH_ALL):
        return section(IMAGE, atlas.add(image), margins, stretch)

    objects = []

    def obj(type_, oname, record):
        objects.append(u32(type_) + header(type_, oname) + record)

    # Windows: colours and borders only; the window system draws the frames.
    window_record = (bytes(656) + bytes(656) + section("", (0, 0, 0, 0)) + font(weight=700)
                     + colour(c["captionText"]) + colour(c["disabledText"]) + bytes(344)
                     + rect((1, 1, 1, 1)) + u32(0) + bytes(128) + u32(200) + u32(120)
                     + rect((0, 0, 0, 0)) + u32(0))
    obj(WINDOW, "Window", window_record)

    # Scroll bars: arrows, thumb with grip and track; 14 pixels thick.
    bars = b""
    for vertical in (True, False):
        back, forward = ("up", "down") if vertical else ("left", "right")
        arrow_box = [c["track"], c["hoverItem"], c["btnPressed"]]
        parts = []
        for direction in (back, forward):
            for i in range(3):
                parts.append(part(triangle(14, 14, c["arrow"], direction,
                                           Image.new("RGBA", (14, 14), arrow_box[i]))))
        for thumb in (c["thumb"], c["thumbHover"], c["thumbPressed"]):
            img = rounded(10, 20, thumb, None, radius=4) if vertical else \
                rounded(20, 10, thumb, None, radius=4)
            pad = blank(14, 24) if vertical else blank(24, 14)
            pad.paste(img, (2, 2))
            m = (2, 6, 2, 6) if vertical else (6, 2, 6, 2)
            parts.append(part(pad, m))
        parts.append(part(Image.new("RGBA", (14, 14), c["track"])))
        grip = blank(6, 6)
        gd = ImageDraw.Draw(grip)
        for k in (1, 3, 5) if vertical else ():
            gd.line([(0, k), (5, k)], fill=c["track"])
        for k in (1, 3, 5) if not vertical else ():
            gd.line([(k, 0), (k, 5)], fill=c["track"])
        parts.append(part(grip, stretch=NO_STRETCH))
        parts.append(part(triangle(14, 14, c["disabledText"], back,
                                   Image.new("RGBA", (14, 14), c["track"]))))
        bars += b"".join(parts) + struct.pack("<9i", 14, 14, 20, 0, 0, 0, 0, 0, 0)
    obj(SCROLLBAR, "ScrollBar", bars)

    obj(STATIC, "Static", font() + colour(c["windowText"]) + u32(0) + u32(1)
        + section("", (0, 0, 0, 0)) + colour(c["link"]) + rect((0, 0, 0, 0)))

    # Push buttons: normal, hover, pressed, disabled, focus, checked.
    looks = [
        ((c["btnTop"], c["btnBottom"]), c["border"], c["buttonText"]),
        ((c["btnHoverTop"], c["btnHoverBottom"]), c["accent"], c["buttonText"]),
        ((c["btnPressed"], c["btnPressed"]), c["accent"], c["buttonText"]),
        ((c["btnDisabled"], c["btnDisabled"]), c["btnDisabledBorder"], c["disabledText"]),
        ((c["btnTop"], c["btnBottom"]), c["accent"], c["buttonText"]),
        ((c["btnPressed"], c["btnPressed"]), c["accent"], c["buttonText"]),
    ]
    entries = b""
    for i, (fill, border, text) in enumerate(looks):
        img = rounded(24, 22, fill, border, radius=3, width=2 if i == 4 else 1)
        shift = 1 if i in (2, 5) else 0
        entries += part(img, (4, 4, 4, 4)) + colour(text) + struct.pack("<ii", shift, shift) + bytes(4)
    obj(BUTTON, "Button", font() + u32(1) + entries)

    marks = b""
    for mark in (None, "checked", "partial"):
        for state in range(4):
            marks += part(check_mark(c, state, mark), stretch=NO_STRETCH)
    marks += part(focus_frame(c), (3, 3, 3, 3)) + section("", (0, 0, 0, 0))
    obj(CHECKBOX, "CheckBox", font() + colour(c["windowText"]) + section("", (0, 0, 0, 0))
        + u32(13) + u32(5) + marks + u32(0))

    def control(type_, oname, sections, text="text", back="base"):
        obj(type_, oname, font() + colour(c[text]) + colour(c[back]) + u32(len(sections))
            + b"".join(sections))

    group = blank(12, 12)
    ImageDraw.Draw(group).rounded_rectangle([0, 0, 11, 11], 3, outline=c["groupBorder"])
    control(GROUPBOX, "GroupBox", [part(group, (4, 4, 4, 4)), section("", (0, 0, 0, 0))],
            "windowText", "window")

    control(RADIO, "Radio", [part(radio_mark(c, s, on), stretch=NO_STRETCH)
                             for on in (False, True) for s in range(4)], "windowText", "window")

    # Edit frames: normal, hover, focus, disabled; shared by combo boxes and lists.
    frames = []
    for border, fill, width in ((c["border"], c["base"], 1), (c["accentLight"], c["base"], 1),
                                (c["accent"], c["base"], 2),
                                (c["btnDisabledBorder"], c["btnDisabled"], 1)):
        frames.append(part(rounded(12, 12, fill, border, radius=2, width=width), (3, 3, 3, 3)))
    drop = [part(rounded(18, 20, fill, None, radius=2), (3, 3, 3, 3)) for fill in
            ((c["btnTop"], c["btnBottom"]), (c["btnHoverTop"], c["btnHoverBottom"]),
             (c["btnPressed"], c["btnPressed"]))]
    control(COMBOBOX, "ComboBox", frames + drop
            + [part(triangle(10, 10, c["arrow"], "down"), stretch=NO_STRETCH)])
    control(EDIT, "Edit", frames)
    control(LISTBOX, "ListBox", [frames[0],
                                 part(rounded(12, 12, c["highlight"], None, radius=2), (3, 3, 3, 3)),
                                 part(rounded(12, 12, c["hoverItem"], None, radius=2), (3, 3, 3, 3))])

    heads = []
    for fill in ((c["header"], c["header"]), (c["hoverItem"], c["hoverItem"]),
                 (c["btnPressed"], c["btnPressed"])):
        img = gradient(12, 20, *fill)
        d = ImageDraw.Draw(img)
        d.line([(0, 19), (11, 19)], fill=c["mid"])
        d.line([(11, 3), (11, 16)], fill=c["mid"])
        heads.append(part(img, (2, 2, 2, 2)))
    control(HEADER, "Header", heads, "windowText", "window")

    panel = rounded(12, 12, c["base"], c["menuBorder"], radius=2)
    sep = blank(12, 3)
    ImageDraw.Draw(sep).line([(0, 1), (11, 1)], fill=c["mid"])
    control(MENU, "Menu", [part(panel, (3, 3, 3, 3)),
                           part(rounded(12, 12, c["highlight"], None, radius=2), (3, 3, 3, 3)),
                           part(sep, (0, 0, 0, 0))])

    control(PROGRESS, "Progress", [
        part(rounded(12, 12, c["track"], c["border"], radius=3), (4, 4, 4, 4)),
        part(rounded(12, 12, (c["accentLight"], c["accent"]), None, radius=3), (4, 4, 4, 4))])

    handles = []
    for fill in (c["btnTop"], c["btnHoverTop"], c["btnPressed"]):
        img = blank(14, 14)
        ImageDraw.Draw(img).ellipse([0, 0, 13, 13], fill=fill, outline=c["accent"], width=2)
        handles.append(part(img, stretch=NO_STRETCH))
    control(SLIDER, "Slider", [part(rounded(12, 4, c["track"], c["border"], radius=2), (3, 1, 3, 1)),
                               part(rounded(12, 4, c["accent"], None, radius=2), (3, 1, 3, 1))]
            + handles, "windowText", "window")

    spins = []
    for direction in ("up", "down"):
        for fill in (c["btnBottom"], c["btnHoverBottom"], c["btnPressed"]):
            spins.append(part(triangle(14, 10, c["arrow"], direction, Image.new("RGBA", (14, 10), fill))))
    control(SPIN, "Spin", spins)

    tabs = []
    for fill in (c["header"], c["hoverItem"], c["tabSelected"]):
        img = blank(16, 22)
        d = ImageDraw.Draw(img)
        d.rounded_rectangle([0, 0, 15, 25], 3, fill=fill, outline=c["tabBorder"])
        tabs.append(part(img, (4, 4, 4, 1)))
    control(TAB, "Tab", tabs + [part(rounded(12, 12, c["tabSelected"], c["tabBorder"], radius=1),
                                     (2, 2, 2, 2))], "windowText", "window")

    control(TOOLBAR, "ToolBar", [part(gradient(12, 12, c["window"], c["inactiveCaption"])),
                                 part(rounded(12, 12, c["hoverItem"], c["border"]), (3, 3, 3, 3)),
                                 part(rounded(12, 12, c["btnPressed"], c["accent"]), (3, 3, 3, 3))],
            "windowText", "window")

    status = gradient(12, 12, c["inactiveCaption"], c["window"])
    ImageDraw.Draw(status).line([(0, 0), (11, 0)], fill=c["mid"])
    grip = blank(12, 12)
    gd = ImageDraw.Draw(grip)
    for k in range(3):
        for j in range(k + 1):
            gd.rectangle([10 - 3 * j, 10 - 3 * (k - j), 10 - 3 * j + 1, 10 - 3 * (k - j) + 1],
                         fill=c["dark"])
    control(STATUSBAR, "StatusBar", [part(status, (1, 1, 1, 1)), part(grip, stretch=NO_STRETCH)],
            "windowText", "window")

    image_set = u32(1) + IMAGE.encode().ljust(256, b"\0")
    png = atlas.picture()
    image_set += u32(len(png)) + png
    settings = b"".join(colour(c[role]) for role in COLOUR_ROLES) + font() + bytes(492)
    assert len(settings) == 648
    # skin value, format 22, images, settings, objects.
    return u32(0) + u32(22) + image_set + settings + u32(len(objects)) + b"".join(objects)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, colours in (("light", LIGHT), ("dark", DARK)):
        with open(os.path.join(OUT, name + ".skn"), "wb") as f:
            f.write(build(name, colours))


if __name__ == "__main__":
    main()
