#!/usr/bin/python3
"""Renders the client's hundred faces from the Noto Color Emoji font.

Writes client/assets/Faces/00.gif .. 99.gif (24 x 24; a few animated) and
Faces/names.txt (code, tab, the face's name, shown as its tooltip). Every
code keeps its meaning: the table below is the one place that says which
picture a code stands for, so never reorder it, only append.

Needs Debian's python3-pil and fonts-noto-color-emoji (run with the system
Python: /usr/bin/python3 scripts/make-faces.py). The output is deterministic.
"""
import math
import os

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "client", "assets", "Faces")
SIZE = 24
STRIKE = 109  # the font's only bitmap size

# code: (characters, name, animation or None)
FACES = [
    ("\U0001F642", "微笑", None), ("\U0001F604", "大笑", None), ("\U0001F602", "笑哭", "bounce"),
    ("\U0001F609", "眨眼", None), ("\U0001F60A", "害羞", None), ("\U0001F60D", "色", None),
    ("\U0001F618", "飞吻", None), ("\U0001F61C", "调皮", "wobble"), ("\U0001F60E", "酷", None),
    ("\U0001F60F", "得意", None), ("\U0001F610", "无语", None), ("\U0001F644", "白眼", None),
    ("\U0001F61E", "难过", None), ("\U0001F622", "流泪", None), ("\U0001F62D", "大哭", "shake"),
    ("\U0001F620", "发怒", None), ("\U0001F621", "生气", "shake"), ("\U0001F62E", "惊讶", None),
    ("\U0001F631", "惊恐", None), ("\U0001F605", "尴尬", None), ("\U0001F634", "瞌睡", "bounce"),
    ("\U0001F914", "思考", None), ("\U0001F92B", "嘘", None), ("\U0001F910", "闭嘴", None),
    ("\U0001F912", "生病", None), ("\U0001F92E", "呕吐", None), ("\U0001F635", "晕", "wobble"),
    ("\U0001F928", "疑问", None), ("\U0001F917", "拥抱", None), ("\U0001F926", "捂脸", None),
    ("\U0001F937", "耸肩", None), ("\U0001F61D", "鬼脸", None), ("\U0001F607", "天使", None),
    ("\U0001F608", "恶魔", None), ("\U0001F480", "骷髅", None), ("\U0001F4A9", "便便", None),
    ("\U0001F921", "小丑", None), ("\U0001F47D", "外星人", None), ("\U0001F916", "机器人", None),
    ("\U0001F63A", "猫咪笑", None), ("\U0001F44D", "赞", "pulse"), ("\U0001F44E", "踩", None),
    ("\U0001F44C", "好的", None), ("\u270C\uFE0F", "胜利", None), ("\U0001F44F", "鼓掌", "pulse"),
    ("\U0001F91D", "握手", None), ("\U0001F64F", "拜托", None), ("\U0001F44A", "拳头", None),
    ("\U0001F44B", "挥手", "wobble"), ("\U0001F4AA", "加油", None), ("\u2764\uFE0F", "爱心", "pulse"),
    ("\U0001F494", "心碎", None), ("\U0001F339", "玫瑰", None), ("\U0001F940", "凋谢", None),
    ("\U0001F381", "礼物", None), ("\U0001F382", "蛋糕", None), ("\u2615", "咖啡", None),
    ("\U0001F37A", "啤酒", None), ("\U0001F349", "西瓜", None), ("\U0001F35A", "米饭", None),
    ("\u2600\uFE0F", "太阳", None), ("\U0001F319", "月亮", None), ("\u2B50", "星星", None),
    ("\u26A1", "闪电", None), ("\U0001F327\uFE0F", "下雨", None), ("\U0001F308", "彩虹", None),
    ("\u2744\uFE0F", "雪花", None), ("\U0001F525", "火", "pulse"), ("\U0001F4A3", "炸弹", None),
    ("\U0001F52A", "菜刀", None), ("\u26BD", "足球", None), ("\U0001F3C0", "篮球", None),
    ("\U0001F3C6", "奖杯", None), ("\U0001F3B5", "音乐", None), ("\U0001F4DE", "电话", None),
    ("\U0001F4BB", "电脑", None), ("\u2709\uFE0F", "信", None), ("\U0001F4B0", "钱袋", None),
    ("\U0001F4A1", "灯泡", None), ("\u23F0", "闹钟", None), ("\U0001F437", "猪头", None),
    ("\U0001F436", "小狗", None), ("\U0001F431", "小猫", None), ("\U0001F43C", "熊猫", None),
    ("\U0001F430", "兔子", None), ("\U0001F648", "不看", None), ("\U0001F438", "青蛙", None),
    ("\U0001F427", "企鹅", None), ("\U0001F98B", "蝴蝶", None), ("\U0001F340", "幸运草", None),
    ("\U0001F389", "庆祝", "wobble"), ("\U0001F388", "气球", "bounce"), ("\U0001F37F", "爆米花", None),
    ("\U0001F4A6", "汗", None), ("\U0001F4A4", "睡觉", None), ("\U0001F4AB", "眩晕", None),
    ("\U0001F48B", "亲亲", None), ("\U0001F440", "看看", None), ("\U0001F4AF", "满分", None),
    ("\U0001F60B", "好吃", None),
]
assert len(FACES) == 100
assert len({f[0] for f in FACES}) == 100, "every face must be a different picture"


def glyph(chars):
    font = ImageFont.truetype(FONT, STRIKE, layout_engine=ImageFont.Layout.BASIC)
    canvas = Image.new("RGBA", (160, 160), (0, 0, 0, 0))
    ImageDraw.Draw(canvas).text((10, 10), chars, font=font, embedded_color=True)
    box = canvas.getbbox()
    if box is None:
        raise SystemExit("the font has no picture for %r" % chars)
    art = canvas.crop(box)
    side = max(art.size)
    square = Image.new("RGBA", (side, side), (0, 0, 0, 0))
    square.paste(art, ((side - art.width) // 2, (side - art.height) // 2))
    return square


def frame(art, scale=1.0, angle=0.0, dx=0, dy=0):
    inner = max(1, round((SIZE - 2) * scale * 4))
    big = art.resize((inner, inner), Image.LANCZOS)
    if angle:
        big = big.rotate(angle, resample=Image.BICUBIC, expand=False)
    canvas = Image.new("RGBA", (SIZE * 4, SIZE * 4), (0, 0, 0, 0))
    canvas.alpha_composite(big, ((SIZE * 4 - inner) // 2 + dx * 4, (SIZE * 4 - inner) // 2 + dy * 4))
    return canvas.resize((SIZE, SIZE), Image.LANCZOS)


def animation(art, kind):
    steps = 8
    out = []
    for i in range(steps):
        t = i / steps
        wave_ = math.sin(2 * math.pi * t)
        if kind == "bounce":
            out.append(frame(art, dy=-round(2 * abs(wave_))))
        elif kind == "wobble":
            out.append(frame(art, angle=12 * wave_))
        elif kind == "shake":
            out.append(frame(art, dx=round(1.5 * wave_)))
        else:  # pulse
            out.append(frame(art, scale=0.86 + 0.14 * abs(wave_)))
    return out


def to_gif_frame(rgba):
    # GIF has one transparent colour: pixels mostly covered are blended onto
    # white (the chat's background), the rest become transparent.
    white = Image.new("RGBA", rgba.size, (255, 255, 255, 255))
    flat = Image.alpha_composite(white, rgba).convert("RGB")
    p = flat.quantize(colors=255, method=Image.MEDIANCUT, dither=Image.NONE)
    pixels = p.load()
    alpha = rgba.getchannel("A").load()
    for y in range(rgba.height):
        for x in range(rgba.width):
            if alpha[x, y] < 48:
                pixels[x, y] = 255
    palette = p.getpalette()[: 255 * 3] + [255, 255, 255]
    p.putpalette(palette)
    p.info["transparency"] = 255
    return p


def main():
    os.makedirs(OUT, exist_ok=True)
    names = []
    for code, (chars, name, kind) in enumerate(FACES):
        art = glyph(chars)
        frames = animation(art, kind) if kind else [frame(art)]
        gifs = [to_gif_frame(f) for f in frames]
        path = os.path.join(OUT, "%02d.gif" % code)
        if len(gifs) == 1:
            gifs[0].save(path, transparency=255)
        else:
            gifs[0].save(path, save_all=True, append_images=gifs[1:], duration=90, loop=0,
                         transparency=255, disposal=2, optimize=False)
        names.append("%02d\t%s" % (code, name))
    with open(os.path.join(OUT, "names.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(names) + "\n")


if __name__ == "__main__":
    main()
