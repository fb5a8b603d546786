#!/usr/bin/python3
"""Draws the launcher's pictures: controller pads, verdict icons, the memory
card, the Transfer Pak and its cartridges, the brand marks and the country-flag
sheet. Every shape is drawn here, four times larger than the output and then
scaled down, so the edges are smooth; the colours are the launcher's own.

usage: draw_art.py OUT_DIR
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

S = 4  # supersampling factor

# The launcher's colours (the default palette and its family accents).
INK = (24, 30, 46)
BODY = (206, 210, 222)
BODY_DARK = (150, 156, 172)
PANEL = (46, 56, 80)
ACCENT = (154, 92, 255)
ACCENT_DIM = (110, 63, 207)
OK = (62, 196, 122)
WARN = (240, 180, 40)
BAD = (232, 72, 64)
NONE = (122, 130, 150)
WHITE = (255, 255, 255)
FACE = [(232, 72, 64), (46, 125, 255), (240, 200, 40), (62, 180, 100)]  # red, blue, yellow, green


class Canvas:
    """A drawing surface in output pixels; coordinates are scaled by S."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.img = Image.new("RGBA", (w * S, h * S), (0, 0, 0, 0))
        self.d = ImageDraw.Draw(self.img)

    @staticmethod
    def _box(x0, y0, x1, y1):
        return [x0 * S, y0 * S, x1 * S - 1, y1 * S - 1]

    def rrect(self, x0, y0, x1, y1, r, fill, outline=None, width=0):
        self.d.rounded_rectangle(self._box(x0, y0, x1, y1), radius=r * S, fill=fill, outline=outline,
                                 width=int(width * S))

    def ellipse(self, x0, y0, x1, y1, fill, outline=None, width=0):
        self.d.ellipse(self._box(x0, y0, x1, y1), fill=fill, outline=outline, width=int(width * S))

    def circle(self, cx, cy, r, fill, outline=None, width=0):
        self.ellipse(cx - r, cy - r, cx + r, cy + r, fill, outline, width)

    def poly(self, pts, fill, outline=None):
        self.d.polygon([(x * S, y * S) for x, y in pts], fill=fill, outline=outline)

    def line(self, pts, fill, width):
        self.d.line([(x * S, y * S) for x, y in pts], fill=fill, width=int(width * S), joint="curve")
        r = width * S / 2
        for x, y in (pts[0], pts[-1]):
            self.d.ellipse([x * S - r, y * S - r, x * S + r, y * S + r], fill=fill)

    def image(self):
        return self.img.resize((self.w, self.h), Image.LANCZOS)


def save(img, out, name):
    path = os.path.join(out, name)
    if name.endswith(".tga"):
        img.save(path, format="TGA", compression=None)
    else:
        img.save(path, format="PNG", optimize=True)


def dpad(c, cx, cy, arm, half, fill=INK):
    c.rrect(cx - arm, cy - half, cx + arm, cy + half, half * 0.35, fill)
    c.rrect(cx - half, cy - arm, cx + half, cy + arm, half * 0.35, fill)


def shoulder(c, x0, x1, y, colour=BODY_DARK):
    c.rrect(x0, y, x1, y + 20, 8, colour)


def pad_snes():
    c = Canvas(240, 156)
    shoulder(c, 26, 96, 14)
    shoulder(c, 144, 214, 14)
    c.rrect(6, 24, 234, 144, 60, BODY, outline=BODY_DARK, width=2)
    dpad(c, 62, 84, 26, 9)
    for i, (dx, dy) in enumerate(((0, -20), (20, 0), (0, 20), (-20, 0))):
        c.circle(178 + dx, 84 + dy, 10, FACE[(i + 2) % 4])
    for x in (104, 132):
        c.line([(x, 104), (x + 10, 96)], BODY_DARK, 6)
    return c.image()


def pad_ps(analog):
    c = Canvas(240, 156)
    shoulder(c, 30, 88, 6)
    shoulder(c, 152, 210, 6)
    grip = BODY
    c.poly([(18, 50), (60, 40), (70, 150), (40, 150), (10, 110)], grip)
    c.poly([(222, 50), (180, 40), (170, 150), (200, 150), (230, 110)], grip)
    c.rrect(10, 22, 230, 110, 42, grip, outline=BODY_DARK, width=2)
    dpad(c, 56, 64, 22, 8)
    colours = [(62, 180, 100), (232, 72, 64), (46, 125, 255), (220, 100, 200)]
    for i, (dx, dy) in enumerate(((0, -18), (18, 0), (0, 18), (-18, 0))):
        c.circle(184 + dx, 64 + dy, 9, INK)
        c.circle(184 + dx, 64 + dy, 4.5, None, outline=colours[i], width=2)
    c.rrect(100, 58, 114, 66, 3, BODY_DARK)
    c.rrect(126, 58, 140, 66, 3, BODY_DARK)
    if analog:
        for x in (88, 152):
            c.circle(x, 104, 17, BODY_DARK)
            c.circle(x, 104, 12, INK)
        c.circle(120, 86, 4, BAD)
    return c.image()


def pad_n64():
    c = Canvas(240, 156)
    c.poly([(20, 40), (80, 40), (66, 136), (38, 142), (20, 90)], BODY)
    c.poly([(220, 40), (160, 40), (174, 136), (202, 142), (220, 90)], BODY)
    c.poly([(96, 60), (144, 60), (136, 150), (104, 150)], BODY)
    c.rrect(12, 18, 228, 84, 32, BODY, outline=BODY_DARK, width=2)
    dpad(c, 52, 50, 18, 6.5)
    c.circle(120, 96, 16, BODY_DARK)
    c.circle(120, 96, 10, INK)
    c.circle(120, 48, 6, BAD)
    c.circle(170, 62, 9, (46, 125, 255))
    c.circle(190, 48, 9, (62, 180, 100))
    for dx, dy in ((0, -11), (11, 0), (0, 11), (-11, 0)):
        c.circle(200 + dx, 30 + dy + 2, 5, WARN)
    return c.image()


def pad_nes():
    c = Canvas(240, 156)
    c.rrect(8, 34, 232, 122, 8, BODY, outline=BODY_DARK, width=2)
    c.rrect(20, 46, 220, 110, 4, INK)
    dpad(c, 58, 78, 22, 7.5, fill=BODY_DARK)
    c.rrect(100, 82, 116, 88, 3, BODY_DARK)
    c.rrect(124, 82, 140, 88, 3, BODY_DARK)
    c.circle(164, 84, 11, BAD)
    c.circle(194, 84, 11, BAD)
    return c.image()


def pad_genesis():
    c = Canvas(240, 156)
    c.ellipse(4, 22, 236, 152, BODY_DARK)
    c.ellipse(68, 8, 172, 62, BODY_DARK)
    c.ellipse(6, 24, 234, 150, (52, 58, 76))
    c.ellipse(70, 10, 170, 60, (52, 58, 76))
    dpad(c, 66, 86, 24, 9, fill=(80, 86, 104))
    for i, x in enumerate((150, 176, 202)):
        c.circle(x, 92 - i * 8, 10, (110, 116, 136))
    c.rrect(108, 46, 132, 54, 3, (110, 116, 136))
    return c.image()


def handheld(screen_colour, wide=False, colour=BODY):
    w, h = (240, 156) if wide else (120, 156)
    c = Canvas(w, h)
    if wide:
        c.rrect(6, 26, 234, 132, 40, colour, outline=BODY_DARK, width=2)
        c.rrect(72, 36, 168, 104, 6, INK)
        c.rrect(80, 44, 160, 96, 2, screen_colour)
        dpad(c, 40, 72, 16, 6)
        c.circle(196, 64, 9, ACCENT)
        c.circle(214, 80, 9, ACCENT)
    else:
        c.rrect(14, 4, 106, 152, 10, colour, outline=BODY_DARK, width=2)
        c.rrect(24, 14, 96, 70, 6, INK)
        c.rrect(32, 20, 88, 64, 2, screen_colour)
        dpad(c, 40, 100, 14, 5)
        c.circle(78, 104, 7, ACCENT)
        c.circle(92, 96, 7, ACCENT)
    return c.image()


def pad_nds():
    c = Canvas(120, 156)
    c.rrect(16, 6, 104, 74, 8, BODY, outline=BODY_DARK, width=2)
    c.rrect(26, 14, 94, 66, 2, (120, 190, 160))
    c.rrect(16, 80, 104, 150, 8, BODY, outline=BODY_DARK, width=2)
    c.rrect(36, 88, 84, 126, 2, (120, 190, 160))
    dpad(c, 26, 138, 7, 2.8)
    c.circle(96, 134, 4, ACCENT)
    return c.image()


def verdict(kind):
    c = Canvas(64, 64)
    colour = {"ok": OK, "warn": WARN, "bad": BAD, "none": NONE}[kind]
    if kind == "warn":
        c.poly([(32, 4), (62, 58), (2, 58)], colour)
        c.line([(32, 22), (32, 40)], INK, 6)
        c.circle(32, 50, 3.5, INK)
    else:
        c.circle(32, 32, 29, colour)
        if kind == "ok":
            c.line([(18, 33), (28, 43), (47, 22)], WHITE, 7)
        elif kind == "bad":
            c.line([(21, 21), (43, 43)], WHITE, 7)
            c.line([(43, 21), (21, 43)], WHITE, 7)
        else:
            c.line([(19, 32), (45, 32)], WHITE, 7)
    return c.image()


def memcard():
    # 0.90 wide for each unit high, the card's panel box.
    c = Canvas(148, 164)
    c.poly([(10, 6), (138, 6), (138, 158), (30, 158), (10, 138)], (70, 78, 100))
    c.poly([(14, 10), (134, 10), (134, 154), (32, 154), (14, 136)], (96, 106, 132))
    c.rrect(28, 24, 120, 84, 6, (226, 230, 240))
    c.rrect(40, 36, 108, 46, 3, ACCENT)
    c.rrect(40, 54, 92, 62, 3, NONE)
    c.rrect(40, 68, 100, 74, 3, NONE)
    for i in range(8):
        x = 34 + i * 11
        c.rrect(x, 130, x + 7, 150, 1.5, (232, 196, 90))
    return c.image()


def tpak():
    c = Canvas(176, 224)
    c.rrect(14, 10, 162, 214, 18, (70, 78, 100))
    c.rrect(22, 18, 154, 206, 14, (104, 114, 140))
    c.rrect(36, 30, 140, 112, 6, INK)  # the cartridge slot
    c.rrect(44, 38, 132, 104, 4, (40, 46, 64))
    c.rrect(50, 148, 126, 190, 8, (80, 88, 112))
    for i in range(7):
        x = 58 + i * 9.5
        c.rrect(x, 160, x + 5, 180, 1.5, (232, 196, 90))
    return c.image()


def cart(colour):
    c = Canvas(56, 56)
    if colour is None:
        c.rrect(8, 4, 48, 52, 5, None, outline=NONE, width=3)
        c.line([(18, 28), (38, 28)], NONE, 3)
        return c.image()
    c.poly([(8, 4), (42, 4), (48, 10), (48, 52), (8, 52)], colour)
    c.rrect(14, 12, 42, 36, 3, (245, 245, 250))
    for i in range(4):
        x = 14 + i * 7.5
        c.rrect(x, 42, x + 4, 50, 1, (60, 60, 70))
    return c.image()


def brand(accent, dim):
    # An abstract mark of our own: a rounded tile holding four dots.
    c = Canvas(128, 96)
    c.rrect(4, 4, 124, 92, 20, dim)
    c.rrect(10, 10, 118, 86, 16, accent)
    for i, (x, y) in enumerate(((46, 36), (82, 36), (46, 62), (82, 62))):
        c.circle(x, y, 10, WHITE if i % 3 == 0 else INK)
    return c.image()


def wordmark(words, colours, height=40, tracking=0.12):
    """A plain type setting of a console's name: capitals of the launcher's
    own Latin font, letter-spaced, each word in its colour, on a clear
    ground; as wide as the text, `height` pixels high (the header shows it
    at half that)."""
    here = os.path.dirname(os.path.abspath(__file__))
    font = ImageFont.truetype(os.path.join(here, "..", "fonts", "LatoLatin-Regular.ttf"), int(height * 0.72 * S))
    track = font.size * tracking
    space = font.getlength(" ")
    width = 0.0
    for i, word in enumerate(words):
        width += sum(font.getlength(ch) + track for ch in word) - track + (space + track if i else 0)
    w = int(width / S) + 4
    img = Image.new("RGBA", (w * S, height * S), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    x = 2.0 * S
    y = height * S / 2
    for i, (word, colour) in enumerate(zip(words, colours)):
        if i:
            x += space + track
        for ch in word:
            d.text((x, y), ch, font=font, fill=colour, anchor="lm")
            x += font.getlength(ch) + track
        x -= track
    return img.resize((w, height), Image.LANCZOS)


# ---- the country-flag sheet: 26 x 26 cells indexed by the two letters.

CW, CH = 48, 32

def _tri_v(c, cols):
    w = CW / 3
    for i, col in enumerate(cols):
        c.rrect(i * w, 0, (i + 1) * w + (0.5 if i < 2 else 0), CH, 0, col)


def _tri_h(c, cols, weights=None):
    weights = weights or [1] * len(cols)
    total, y = sum(weights), 0.0
    for col, wgt in zip(cols, weights):
        h = CH * wgt / total
        c.rrect(0, y, CW, y + h + 0.5, 0, col)
        y += h


def _nordic(c, field, cross, inner=None):
    c.rrect(0, 0, CW, CH, 0, field)
    c.rrect(14, 0, 22, CH, 0, cross)
    c.rrect(0, 12, CW, 20, 0, cross)
    if inner:
        c.rrect(16, 0, 20, CH, 0, inner)
        c.rrect(0, 14, CW, 18, 0, inner)


def _disc(c, field, dot, r=9):
    c.rrect(0, 0, CW, CH, 0, field)
    c.circle(CW / 2, CH / 2, r, dot)


def _us(c):
    red, white, blue = (178, 34, 52), WHITE, (60, 59, 110)
    for i in range(13):
        c.rrect(0, i * CH / 13, CW, (i + 1) * CH / 13 + 0.3, 0, red if i % 2 == 0 else white)
    c.rrect(0, 0, 20, CH * 7 / 13, 0, blue)
    for r in range(4):
        for k in range(5):
            c.circle(2.5 + k * 3.8, 2 + r * 4.3, 0.9, white)


def _gb(c):
    blue, red = (1, 33, 105), (200, 16, 46)
    c.rrect(0, 0, CW, CH, 0, blue)
    c.line([(0, 0), (CW, CH)], WHITE, 6)
    c.line([(CW, 0), (0, CH)], WHITE, 6)
    c.line([(0, 0), (CW, CH)], red, 2)
    c.line([(CW, 0), (0, CH)], red, 2)
    c.rrect(19, 0, 29, CH, 0, WHITE)
    c.rrect(0, 11, CW, 21, 0, WHITE)
    c.rrect(21, 0, 27, CH, 0, red)
    c.rrect(0, 13, CW, 19, 0, red)


def _ch(c):
    c.rrect(0, 0, CW, CH, 0, (218, 41, 28))
    c.rrect(20, 7, 28, 25, 0, WHITE)
    c.rrect(15, 12, 33, 20, 0, WHITE)


def _ca(c):
    red = (216, 6, 33)
    c.rrect(0, 0, CW, CH, 0, WHITE)
    c.rrect(0, 0, 12, CH, 0, red)
    c.rrect(36, 0, CW, CH, 0, red)
    c.poly([(24, 6), (28, 14), (32, 12), (30, 22), (25, 20), (25, 27), (23, 27), (23, 20), (18, 22), (16, 12),
            (20, 14)], red)


def _br(c):
    c.rrect(0, 0, CW, CH, 0, (0, 151, 57))
    c.poly([(24, 3), (45, 16), (24, 29), (3, 16)], (254, 221, 0))
    c.circle(24, 16, 7.5, (1, 33, 105))


def _kr(c):
    c.rrect(0, 0, CW, CH, 0, WHITE)
    c.circle(24, 16, 8, (0, 71, 160))
    c.d.pieslice(Canvas._box(16, 8, 32, 24), 180, 360, fill=(205, 46, 58))
    for x in (8, 40):
        for y in (7, 25):
            c.rrect(x - 3, y - 2, x + 3, y + 2, 0, INK)


def _cn(c):
    c.rrect(0, 0, CW, CH, 0, (238, 28, 37))
    c.circle(9, 9, 4.5, (255, 222, 0))
    for x, y in ((17, 4), (20, 8), (20, 13), (17, 17)):
        c.circle(x, y, 1.4, (255, 222, 0))


def _gr(c):
    blue = (13, 94, 175)
    for i in range(9):
        c.rrect(0, i * CH / 9, CW, (i + 1) * CH / 9 + 0.3, 0, blue if i % 2 == 0 else WHITE)
    c.rrect(0, 0, 18, CH * 5 / 9, 0, blue)
    c.rrect(7, 0, 11, CH * 5 / 9, 0, WHITE)
    c.rrect(0, CH * 2 / 9, 18, CH * 3 / 9, 0, WHITE)


def _au_nz(c, stars):
    c.rrect(0, 0, CW, CH, 0, (1, 33, 105))
    sub = Canvas(CW, CH)
    _gb(sub)
    part = sub.img.resize((CW * S // 2, CH * S // 2), Image.LANCZOS)
    c.img.paste(part, (0, 0))
    for x, y in stars:
        c.circle(x, y, 1.8, stars and (WHITE if len(stars) > 3 else (204, 20, 43)))


def _jp(c):
    _disc(c, WHITE, (188, 0, 45))


def _cz(c):
    _tri_h(c, [WHITE, (215, 20, 26)])
    c.poly([(0, 0), (22, 16), (0, CH)], (17, 69, 126))


def _za_like_triangle(c, field_cols, tri):
    _tri_h(c, field_cols)
    c.poly([(0, 0), (18, 16), (0, CH)], tri)


FLAGS = {
    "FR": lambda c: _tri_v(c, [(0, 85, 164), WHITE, (239, 65, 53)]),
    "IT": lambda c: _tri_v(c, [(0, 146, 70), WHITE, (206, 43, 55)]),
    "IE": lambda c: _tri_v(c, [(22, 155, 98), WHITE, (255, 136, 62)]),
    "BE": lambda c: _tri_v(c, [INK, (253, 218, 36), (239, 51, 64)]),
    "RO": lambda c: _tri_v(c, [(0, 43, 127), (252, 209, 22), (206, 17, 38)]),
    "MX": lambda c: _tri_v(c, [(0, 104, 71), WHITE, (206, 17, 38)]),
    "PE": lambda c: _tri_v(c, [(217, 16, 35), WHITE, (217, 16, 35)]),
    "NG": lambda c: _tri_v(c, [(0, 135, 81), WHITE, (0, 135, 81)]),
    "DE": lambda c: _tri_h(c, [INK, (221, 0, 0), (255, 206, 0)]),
    "NL": lambda c: _tri_h(c, [(174, 28, 40), WHITE, (33, 70, 139)]),
    "RU": lambda c: _tri_h(c, [WHITE, (0, 57, 166), (213, 43, 30)]),
    "AT": lambda c: _tri_h(c, [(237, 41, 57), WHITE, (237, 41, 57)]),
    "HU": lambda c: _tri_h(c, [(206, 41, 57), WHITE, (71, 112, 80)]),
    "BG": lambda c: _tri_h(c, [WHITE, (0, 150, 110), (214, 38, 18)]),
    "LT": lambda c: _tri_h(c, [(253, 185, 19), (0, 106, 68), (193, 39, 45)]),
    "EE": lambda c: _tri_h(c, [(0, 114, 206), INK, WHITE]),
    "LU": lambda c: _tri_h(c, [(237, 41, 57), WHITE, (0, 161, 222)]),
    "CO": lambda c: _tri_h(c, [(252, 209, 22), (0, 56, 147), (206, 17, 38)], [2, 1, 1]),
    "ES": lambda c: _tri_h(c, [(170, 21, 27), (241, 191, 0), (170, 21, 27)], [1, 2, 1]),
    "AR": lambda c: (_tri_h(c, [(116, 172, 223), WHITE, (116, 172, 223)]), c.circle(24, 16, 3.5, (246, 180, 14))),
    "IN": lambda c: (_tri_h(c, [(255, 153, 51), WHITE, (19, 136, 8)]),
                     c.circle(24, 16, 4, None, outline=(0, 0, 128), width=1.2)),
    "UA": lambda c: _tri_h(c, [(0, 87, 183), (255, 215, 0)]),
    "PL": lambda c: _tri_h(c, [WHITE, (220, 20, 60)]),
    "ID": lambda c: _tri_h(c, [(206, 17, 38), WHITE]),
    "MC": lambda c: _tri_h(c, [(206, 17, 38), WHITE]),
    "SE": lambda c: _nordic(c, (0, 106, 167), (254, 204, 0)),
    "FI": lambda c: _nordic(c, WHITE, (0, 47, 108)),
    "DK": lambda c: _nordic(c, (200, 16, 46), WHITE),
    "NO": lambda c: _nordic(c, (186, 12, 47), WHITE, (0, 32, 91)),
    "IS": lambda c: _nordic(c, (2, 82, 156), WHITE, (220, 30, 53)),
    "JP": _jp,
    "BD": lambda c: _disc(c, (0, 106, 78), (244, 42, 65)),
    "PW": lambda c: _disc(c, (74, 173, 214), (255, 222, 0)),
    "CH": _ch,
    "US": _us,
    "GB": _gb,
    "CA": _ca,
    "BR": _br,
    "KR": _kr,
    "CN": _cn,
    "GR": _gr,
    "CZ": _cz,
    "AU": lambda c: _au_nz(c, [(12, 25), (36, 7), (40, 14), (34, 20), (38, 27)]),
    "NZ": lambda c: _au_nz(c, [(36, 8), (40, 15), (33, 18), (37, 26)]),
    "PH": lambda c: _za_like_triangle(c, [(0, 56, 168), (206, 17, 38)], WHITE),
}


def flag_sheet():
    sheet = Image.new("RGBA", (26 * CW, 26 * CH), (0, 0, 0, 0))
    for code, draw in sorted(FLAGS.items()):
        c = Canvas(CW, CH)
        draw(c)
        cell = c.image()
        mask = Image.new("L", (CW * S, CH * S), 0)
        ImageDraw.Draw(mask).rounded_rectangle([0, 0, CW * S - 1, CH * S - 1], radius=3 * S, fill=255)
        mask = mask.resize((CW, CH), Image.LANCZOS)
        cell.putalpha(mask)
        row, col = ord(code[0]) - ord("A"), ord(code[1]) - ord("A")
        sheet.paste(cell, (col * CW, row * CH))
    return sheet


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    pictures = {
        "pad.tga": pad_snes(),
        "pad_analog.tga": pad_ps(True),
        "pad_digital.tga": pad_ps(False),
        "pad_n64.tga": pad_n64(),
        "pad_nes.tga": pad_nes(),
        "pad_genesis.tga": pad_genesis(),
        "pad_gb.tga": handheld((150, 170, 70)),
        "pad_gbc.tga": handheld((120, 170, 210), colour=(200, 120, 200)),
        "pad_gba.tga": handheld((120, 170, 210), wide=True, colour=(130, 110, 220)),
        "pad_nds.tga": pad_nds(),
        "memcard.tga": memcard(),
        "tpak_empty.tga": tpak(),
        "cart_empty.tga": cart(None),
        "flags.png": flag_sheet(),
    }
    for kind in ("ok", "warn", "bad", "none"):
        pictures["verdict_%s.tga" % kind] = verdict(kind)
    for i, name in enumerate(("red", "blue", "yellow", "green")):
        pictures["cart_%s.tga" % name] = cart(FACE[i])
    brands = {
        "brand_mark.tga": ((154, 92, 255), (110, 63, 207)),
        "brand_psx.tga": ((46, 125, 255), (26, 90, 214)),
        "brand_gb.tga": ((139, 172, 15), (96, 130, 25)),
        "brand_gbc.tga": ((219, 61, 157), (164, 40, 115)),
        "brand_genesis.tga": ((23, 162, 230), (14, 115, 179)),
        "brand_nds.tga": ((20, 201, 226), (12, 141, 170)),
        "brand_nes.tga": ((229, 50, 39), (168, 30, 23)),
    }
    for name, (accent, dim) in brands.items():
        pictures[name] = brand(accent, dim)
    # The N64 row shows a wordmark in place of a brand tile: its text and
    # accent colours.
    pictures["wordmark_n64.tga"] = wordmark(("NINTENDO", "64"), ((237, 238, 241), (224, 58, 47)))
    for name, img in pictures.items():
        save(img, out, name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
