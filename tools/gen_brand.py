#!/usr/bin/python3
"""Draws the Tallowfen brand marks into resources/brand/.

  tallowfen-mark.png             512 x 512, a light candle flame over three fen waves, on transparency
  tallowfen-wordmark-white.png   987 x 101, "TALLOWFEN" in white, on transparency
  tallowfen-wordmark-black.png   987 x 101, the same in black

The mark is light because the editor always shows it on a dark tile; the word mark comes in both
inks so that a painter can pick the one that reads on the art underneath. The word mark is set in
the brand typeface, DM Sans Bold, from resources/brand/ (scripts/fetch_fonts.sh puts it there).
Everything is drawn supersampled and reduced with premultiplied alpha for clean edges.

Run it with Debian's python3 (needs python3-pil and python3-numpy):  /usr/bin/python3 tools/gen_brand.py
"""

import math
import os

import numpy as np
from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
BRAND = os.path.join(os.path.dirname(HERE), "resources", "brand")

MAKER = "TALLOWFEN"
MARK_SIZE = 512
WORDMARK_SIZE = (987, 101)
MARK_INK = (244, 241, 234)   # warm white, for the dark tile the mark sits on
SS = 4                        # supersampling factor


def reduce(img, size):
    """Downsamples with premultiplied alpha so that edges keep their colour."""
    return img.convert("RGBa").resize(size, Image.LANCZOS).convert("RGBA")


def teardrop(cx, cy, half_w, half_h, steps=720, sharpness=1.6):
    """A drop with its point up: x = sin t * sin(t/2)^m, y = cos t, scaled about (cx, cy)."""
    pts = []
    for i in range(steps):
        t = 2 * math.pi * i / steps
        x = math.sin(t) * math.sin(t / 2) ** sharpness
        y = math.cos(t)
        pts.append((cx + half_w * x / 0.65, cy - half_h * y))
    return pts


def wave(x0, x1, y, amplitude, periods, steps=400):
    return [(x0 + (x1 - x0) * i / steps,
             y + amplitude * math.sin(2 * math.pi * periods * i / steps)) for i in range(steps + 1)]


def stroke(draw, pts, width, fill):
    """A round-ended stroke as a chain of discs: PIL's wide polylines leave gaps at their joints."""
    r = width / 2
    for x, y in pts:
        draw.ellipse([x - r, y - r, x + r, y + r], fill=fill)


def make_mark():
    n = MARK_SIZE * SS
    img = Image.new("RGBA", (n, n), MARK_INK + (0,))
    mask = Image.new("L", (n, n), 0)
    d = ImageDraw.Draw(mask)
    u = n / 512.0

    # the flame, with a hollow core so that it reads at small sizes
    d.polygon(teardrop(256 * u, 184 * u, 90 * u, 144 * u), fill=255)
    d.polygon(teardrop(256 * u, 226 * u, 40 * u, 74 * u, sharpness=1.4), fill=0)

    # three waves of the fen, shorter towards the bottom
    for y, half, amp in ((370, 176, 10), (416, 140, 9), (460, 100, 8)):
        stroke(d, wave((256 - half) * u, (256 + half) * u, y * u, amp * u, 2.0), 22 * u, 255)

    img.putalpha(mask)
    return reduce(img, (MARK_SIZE, MARK_SIZE))


def text_mask(text, fnt, tracking):
    """The ink of text set with extra space between letters, cropped to its ink box."""
    widths = [fnt.getlength(ch) for ch in text]
    w = int(sum(widths) + tracking * (len(text) - 1) + fnt.size)
    h = int(fnt.size * 1.6)
    mask = Image.new("L", (w, h), 0)
    d = ImageDraw.Draw(mask)
    x = fnt.size / 2
    for ch, cw in zip(text, widths):
        d.text((x, h / 2), ch, font=fnt, fill=255, anchor="lm")
        x += cw + tracking
    return mask.crop(mask.getbbox())


def make_wordmark_mask():
    """The word mark's ink at its final size: the tracking is chosen so that the ink box has the
    word mark's aspect, then the box is scaled to fill the whole image."""
    w, h = WORDMARK_SIZE
    fnt = ImageFont.truetype(os.path.join(BRAND, "DMSans-Bold.ttf"), 120 * SS)
    lo, hi = 0.0, fnt.size
    for _ in range(40):
        mid = (lo + hi) / 2
        m = text_mask(MAKER, fnt, mid)
        if m.width / m.height < w / h:
            lo = mid
        else:
            hi = mid
    return text_mask(MAKER, fnt, lo).resize(WORDMARK_SIZE, Image.LANCZOS)


def wordmark(mask, ink):
    img = Image.new("RGBA", WORDMARK_SIZE, ink + (0,))
    img.putalpha(mask)
    return img


def save(img, name):
    path = os.path.join(BRAND, name)
    img.save(path, optimize=True)
    print("wrote", os.path.relpath(path), img.size)


def main():
    save(make_mark(), "tallowfen-mark.png")
    mask = make_wordmark_mask()
    save(wordmark(mask, (255, 255, 255)), "tallowfen-wordmark-white.png")
    save(wordmark(mask, (0, 0, 0)), "tallowfen-wordmark-black.png")


if __name__ == "__main__":
    main()
