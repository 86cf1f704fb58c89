#!/usr/bin/python3
"""Draws the TF-RK Bus Comp face art into resources/.

The geometry (control centres, frame sizes and counts, angles, state and scale labels) is read
from resources/controls.json, so the art always matches the face layout the plug-in embeds.
Every image is drawn supersampled and reduced, which gives clean anti-aliased edges.

Run it from anywhere with Debian's python3:  /usr/bin/python3 tools/gen_art.py
Needs Pillow and NumPy (Debian: python3-pil, python3-numpy) and the Roboto Condensed typeface
(resources/brand/, else Debian's fonts-roboto-unhinted).
"""

import json
import math
import os
import sys

try:
    import numpy as np
    from PIL import Image, ImageDraw, ImageFilter, ImageFont
except ImportError:
    # A Python of its own (pyenv, venv) may lack the Debian packages; the system one has them.
    system_python = "/usr/bin/python3"
    if os.path.exists(system_python) and os.path.realpath(sys.executable) != os.path.realpath(system_python):
        os.execv(system_python, [system_python] + sys.argv)
    raise

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.join(os.path.dirname(HERE), "resources")

FONT_DIRS = [
    os.path.join(RESOURCES, "brand"),  # the typeface the plug-in embeds (scripts/fetch_fonts.sh)
    "/usr/share/fonts/truetype/roboto/unhinted",
    "/usr/share/fonts/truetype/roboto/hinted",
    "/usr/share/fonts/truetype/roboto",
]
FALLBACK_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf"
FALLBACK_REGULAR = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf"

# Finish and inks.
PANEL = (200, 203, 206)        # brushed aluminium
INK = (34, 35, 38)             # legends, same as the badge ink
ENGRAVE_DARK = (120, 123, 127)
ENGRAVE_LIGHT = (232, 234, 236)
METER_FACE_TOP = (246, 234, 196)
METER_FACE_BOTTOM = (228, 208, 152)
METER_INK = (28, 26, 24)
METER_RED = (178, 38, 30)
METER_ARC = 112.0             # scale arc radius around the needle pivot, art pixels
METER_NUMBERS_OUT = 27.0      # scale numbers beyond the arc, art pixels
METER_CAPTION_UP = 72.0       # meter caption above the pivot, art pixels
BADGE_PLATE = (238, 238, 234) # the light plate under the name badge

RNG = np.random.default_rng(20240611)


# ----------------------------------------------------------------------------------------------
# helpers

def font(size, bold=True):
    name = "RobotoCondensed-Bold.ttf" if bold else "RobotoCondensed-Regular.ttf"
    for d in FONT_DIRS:
        path = os.path.join(d, name)
        if os.path.exists(path):
            return ImageFont.truetype(path, int(round(size)))
    return ImageFont.truetype(FALLBACK_BOLD if bold else FALLBACK_REGULAR, int(round(size)))


def polar(cx, cy, angle_deg, dist):
    """Point at an angle clockwise from 12 o'clock."""
    a = math.radians(angle_deg)
    return cx + dist * math.sin(a), cy - dist * math.cos(a)


def reduce(img, size):
    """Downsamples with premultiplied alpha so that edges do not darken."""
    return img.convert("RGBa").resize(size, Image.LANCZOS).convert("RGBA")


def text_centred(draw, xy, text, fnt, fill, tracking=0.0):
    """Draws text centred on xy (by its ink box), with extra spacing between letters."""
    if tracking == 0.0:
        draw.text(xy, text, font=fnt, fill=fill, anchor="mm")
        return
    widths = [draw.textlength(ch, font=fnt) for ch in text]
    total = sum(widths) + tracking * (len(text) - 1)
    x = xy[0] - total / 2
    for ch, w in zip(text, widths):
        draw.text((x, xy[1]), ch, font=fnt, fill=fill, anchor="lm")
        x += w + tracking


def rgba_from_arrays(rgb, alpha):
    """rgb: HxWx3 floats 0..255, alpha: HxW floats 0..1."""
    out = np.dstack([np.clip(rgb, 0, 255), np.clip(alpha, 0, 1) * 255.0]).astype(np.uint8)
    return Image.fromarray(out, "RGBA")


def disc_coverage(r, radius):
    """Anti-aliased coverage of a disc from a distance field (in pixels)."""
    return np.clip(radius - r + 0.5, 0.0, 1.0)


def soft_shadow(size, shape_alpha, offset, blur, strength):
    """A blurred, offset copy of an alpha mask, as an RGBA image."""
    mask = Image.fromarray((np.clip(shape_alpha, 0, 1) * 255).astype(np.uint8), "L")
    shifted = Image.new("L", size, 0)
    shifted.paste(mask, (int(round(offset[0])), int(round(offset[1]))))
    shifted = shifted.filter(ImageFilter.GaussianBlur(blur))
    a = np.asarray(shifted, dtype=np.float64) / 255.0 * strength
    return rgba_from_arrays(np.zeros(a.shape + (3,)), a)


def stack_vertical(frames):
    w, h = frames[0].size
    strip = Image.new("RGBA", (w, h * len(frames)), (0, 0, 0, 0))
    for i, f in enumerate(frames):
        strip.paste(f, (0, i * h))
    return strip


def save(img, name):
    path = os.path.join(RESOURCES, name)
    img.save(path, optimize=True)
    print("wrote", os.path.relpath(path), img.size)


# ----------------------------------------------------------------------------------------------
# layout

def load_layout():
    with open(os.path.join(RESOURCES, "controls.json"), encoding="utf-8") as f:
        layout = json.load(f)
    controls = {c["id"]: c for c in layout["controls"]}
    return layout, controls


def centre_of(control):
    if "centre" in control:
        return tuple(control["centre"])
    x, y, w, h = control["bounds"]
    return x + w / 2, y + h / 2


# ----------------------------------------------------------------------------------------------
# background

def brushed_metal(w, h, base, grain=7.0, seed_shift=0):
    """Horizontally brushed aluminium: long streaks of fine noise with a soft vertical sheen."""
    noise = RNG.normal(0.0, 1.0, (h, w + 400))
    kernel = np.ones(160) / 160.0
    streaks = np.apply_along_axis(lambda row: np.convolve(row, kernel, mode="same"), 1, noise)
    streaks = streaks[:, 200:200 + w]
    streaks = streaks / (streaks.std() + 1e-9)
    fine = RNG.normal(0.0, 1.0, (h, w)) * 0.35
    row_tone = np.convolve(RNG.normal(0.0, 1.0, h), np.ones(3) / 3.0, mode="same")[:, None] * 0.6
    y = np.linspace(0.0, 1.0, h)[:, None]
    sheen = 9.0 * np.exp(-((y - 0.28) ** 2) / 0.05) - 6.0 * y
    shade = grain * (0.55 * streaks + fine + row_tone) + sheen
    rgb = np.empty((h, w, 3))
    for c in range(3):
        rgb[:, :, c] = base[c] + shade
    return rgb


def draw_slot_screw(img, cx, cy, ss, turn):
    """An oval rack-ear slot with a pan-head screw in it."""
    d = ImageDraw.Draw(img, "RGBA")
    sw, sh = 44 * ss, 30 * ss
    d.rounded_rectangle([cx - sw / 2, cy - sh / 2 - 1 * ss, cx + sw / 2, cy + sh / 2 - 1 * ss],
                        radius=sh / 2, fill=(245, 246, 247, 255))
    d.rounded_rectangle([cx - sw / 2, cy - sh / 2, cx + sw / 2, cy + sh / 2], radius=sh / 2,
                        fill=(28, 29, 31, 255))
    d.rounded_rectangle([cx - sw / 2 + 2 * ss, cy - sh / 2 + 2 * ss, cx + sw / 2 - 2 * ss,
                         cy + sh / 2], radius=sh / 2, fill=(52, 53, 56, 255))
    # screw head: a domed disc with a cross recess
    r = 13.0 * ss
    n = int(2 * r + 4)
    yy, xx = np.mgrid[0:n, 0:n].astype(np.float64) + 0.5
    dx, dy = xx - n / 2, yy - n / 2
    rr = np.hypot(dx, dy)
    cov = disc_coverage(rr, r)
    light = np.clip(1.0 - (dx + dy) / (2.4 * r), 0.0, 2.0)
    dome = 1.0 - (rr / r) ** 2 * 0.35
    tone = 118 + 70 * light * dome
    rgb = np.dstack([tone, tone + 2, tone + 5])
    head = rgba_from_arrays(rgb, cov)
    hd = ImageDraw.Draw(head)
    c = n / 2
    arm, thick = r * 0.62, r * 0.2
    for ang in (turn, turn + 90):
        p0 = polar(c, c, ang, arm)
        p1 = polar(c, c, ang + 180, arm)
        hd.line([p0, p1], fill=(40, 41, 44, 255), width=int(thick))
    shadow = soft_shadow((n + 8, n + 8), np.pad(cov, 4), (2 * ss, 2 * ss), 2 * ss, 0.55)
    img.paste(shadow, (int(cx - n / 2 - 4), int(cy - n / 2 - 4)), shadow)
    img.paste(head, (int(cx - n / 2), int(cy - n / 2)), head)


def engraved_line(draw, p0, p1, ss, width=1.5):
    draw.line([(p0[0], p0[1] + ss), (p1[0], p1[1] + ss)], fill=ENGRAVE_LIGHT + (255,),
              width=max(1, int(width * ss)))
    draw.line([p0, p1], fill=ENGRAVE_DARK + (255,), width=max(1, int(width * ss)))


def draw_knob_scale(draw, control, ss, f_label):
    cx, cy = centre_of(control)
    cx, cy = cx * ss, cy * ss
    scale = control["scale"]
    values = [p["value"] for p in scale]
    angles = [p["angle"] for p in scale]
    lo, hi = values[0], values[-1]

    def angle_of(v):
        return float(np.interp(v, values, angles))

    r_in, r_minor, r_major = 61 * ss, 68 * ss, 73 * ss
    steps = int(round(hi - lo))
    for i in range(steps + 1):
        v = lo + i
        a = angle_of(v)
        major = (v % 5) == 0
        p0 = polar(cx, cy, a, r_in)
        p1 = polar(cx, cy, a, r_major if major else r_minor)
        draw.line([p0, p1], fill=INK + (255,), width=int((3.0 if major else 1.6) * ss))
    # the arc that ties the ticks together
    box = [cx - r_in, cy - r_in, cx + r_in, cy + r_in]
    draw.arc(box, start=angles[0] - 90, end=angles[-1] - 90, fill=INK + (255,), width=int(1.6 * ss))
    for p in scale:
        tx, ty = polar(cx, cy, p["angle"], 88 * ss)
        text_centred(draw, (tx, ty), p["label"], f_label, INK + (255,))


def draw_selector_scale(draw, control, ss, f_label):
    cx, cy = centre_of(control)
    cx, cy = cx * ss, cy * ss
    for state, a in zip(control["states"], control["angles"]):
        p0 = polar(cx, cy, a, 73 * ss)
        p1 = polar(cx, cy, a, 80 * ss)
        draw.line([p0, p1], fill=INK + (255,), width=int(3 * ss))
        # push wide labels out along their direction so that the gap to the tick stays even
        l, t, r, b = draw.textbbox((0, 0), state, font=f_label, anchor="mm")
        half_w, half_h = (r - l) / 2, (b - t) / 2
        rad = math.radians(a)
        reach = abs(math.sin(rad)) * half_w + abs(math.cos(rad)) * half_h
        tx, ty = polar(cx, cy, a, 84 * ss + reach)
        text_centred(draw, (tx, ty), state, f_label, INK + (255,))


def draw_lever_legends(draw, control, ss, f_label):
    cx, cy = centre_of(control)
    x, y, w, h = control["bounds"]
    up, down = control["states"][0], control["states"][1]
    text_centred(draw, (cx * ss, (y - 11) * ss), up.upper(), f_label, INK + (255,), tracking=1.5 * ss)
    text_centred(draw, (cx * ss, (y + h + 13) * ss), down.upper(), f_label, INK + (255,), tracking=1.5 * ss)


def caption(draw, control, ss, f_caption, y=30.0):
    cx, _ = centre_of(control)
    label = control["label"]
    tracking = 2.2 * ss
    width = draw.textlength(label, font=f_caption) + tracking * (len(label) - 1)
    if width > CAPTION_MAX_WIDTH * art_width(control) * ss and " " in label:
        # break at the space nearest the middle
        spaces = [i for i, ch in enumerate(label) if ch == " "]
        cut = min(spaces, key=lambda i: abs(i - len(label) / 2))
        lines = [label[:cut], label[cut + 1:]]
        for i, line in enumerate(lines):
            text_centred(draw, (cx * ss, (y - 9 + 21 * i) * ss), line, f_caption, INK + (255,), tracking=tracking)
        return
    text_centred(draw, (cx * ss, y * ss), label, f_caption, INK + (255,), tracking=tracking)


CAPTION_MAX_WIDTH = 1.5  # a caption wider than this many control widths takes two lines


def art_width(control):
    if "frames" in control:
        return control["frames"]["rect"][2]
    return 2 * control["radius"]


def make_background(layout, controls):
    W, H = layout["image"]["width"], layout["image"]["height"]
    ss = 2
    w, h = W * ss, H * ss

    # An opaque RGB canvas: ImageDraw blends translucent ink only onto RGB images.
    rgb = brushed_metal(w, h, PANEL)
    img = Image.fromarray(np.clip(rgb, 0, 255).astype(np.uint8), "RGB")
    draw = ImageDraw.Draw(img, "RGBA")

    # folded edges of the panel: light along the top, shade along the bottom
    for i in range(5 * ss):
        t = i / (5 * ss)
        draw.line([(0, i), (w, i)], fill=(250, 251, 252, int(150 * (1 - t))))
        draw.line([(0, h - 1 - i), (w, h - 1 - i)], fill=(96, 98, 102, int(120 * (1 - t) ** 1.5)))
    for i in range(3 * ss):
        t = i / (3 * ss)
        draw.line([(i, 0), (i, h)], fill=(250, 251, 252, int(120 * (1 - t))))
        draw.line([(w - 1 - i, 0), (w - 1 - i, h)], fill=(96, 98, 102, int(110 * (1 - t) ** 1.5)))

    # rack ears: an engraved line where the chassis begins, slots with screws
    ear_left, ear_right = 214, 2988
    engraved_line(draw, (ear_left * ss, 10 * ss), (ear_left * ss, (H - 10) * ss), ss)
    engraved_line(draw, (ear_right * ss, 10 * ss), (ear_right * ss, (H - 10) * ss), ss)
    turns = iter((12, 58, 33, 71))
    for sx in (31, W - 31):
        for sy in (42, H - 42):
            draw_slot_screw(img, sx * ss, sy * ss, ss, next(turns))
    draw = ImageDraw.Draw(img, "RGBA")

    # the brand zones stay bare: the editor paints the emblem and the name plate there

    f_caption = font(21 * ss)
    f_label = font(19 * ss)
    f_small = font(16 * ss)

    # gain-reduction meter: a black bezel around the window the meter frames fill
    gr = controls["gr"]
    mx, my, mw, mh = gr["frames"]["rect"]
    bez = 11
    draw.rounded_rectangle([(mx - bez) * ss, (my - bez + 1) * ss, (mx + mw + bez) * ss,
                            (my + mh + bez + 1) * ss], radius=12 * ss, fill=(245, 246, 247, 255))
    draw.rounded_rectangle([(mx - bez) * ss, (my - bez) * ss, (mx + mw + bez) * ss,
                            (my + mh + bez) * ss], radius=12 * ss, fill=(22, 22, 24, 255))
    draw.rounded_rectangle([(mx - 3) * ss, (my - 3) * ss, (mx + mw + 3) * ss, (my + mh + 3) * ss],
                           radius=5 * ss, fill=(8, 8, 9, 255))
    for i, (sx, sy) in enumerate([(mx - bez + 8, my - bez + 8), (mx + mw + bez - 8, my - bez + 8),
                                  (mx - bez + 8, my + mh + bez - 8), (mx + mw + bez - 8, my + mh + bez - 8)]):
        draw.ellipse([(sx - 3) * ss, (sy - 3) * ss, (sx + 3) * ss, (sy + 3) * ss], fill=(70, 71, 74, 255))
    text_centred(draw, ((mx + mw / 2) * ss, (my + mh + 31) * ss), "GAIN REDUCTION", f_small,
                 INK + (255,), tracking=2.0 * ss)

    for cid in ("threshold", "makeup"):
        c = controls[cid]
        draw_knob_scale(draw, c, ss, f_label)
        caption(draw, c, ss, f_caption)
    for cid in ("attack", "ratio", "release"):
        c = controls[cid]
        draw_selector_scale(draw, c, ss, f_label)
        caption(draw, c, ss, f_caption)
    for cid in ("comp_in", "sc_in"):
        c = controls[cid]
        draw_lever_legends(draw, c, ss, f_small)
        caption(draw, c, ss, f_caption)

    # the unit's description between the switches and the right ear; the model name is on the
    # name badge, which the editor paints on the right ear
    lx = (2470 + ear_right) / 2
    for yy in (118, 176):
        engraved_line(draw, ((lx - 200) * ss, yy * ss), ((lx + 200) * ss, yy * ss), ss, width=1.2)
    text_centred(draw, (lx * ss, 147 * ss), "CONSOLE BUS COMPRESSOR", font(24 * ss), INK + (255,),
                 tracking=4.0 * ss)

    # a light plate under the name badge, so that its dark ink reads
    badge = next(z for z in layout["brand_zones"] if z["id"] == "badge")["rect"]
    bx, by, bw, bh = badge
    m = 5
    plate = [(bx - m) * ss, (by - m) * ss, (bx + bw + m) * ss, (by + bh + m) * ss]
    draw.rounded_rectangle([plate[0], plate[1] + ss, plate[2], plate[3] + ss], radius=7 * ss,
                           fill=ENGRAVE_LIGHT + (255,))
    draw.rounded_rectangle(plate, radius=7 * ss, fill=ENGRAVE_DARK + (255,))
    draw.rounded_rectangle([plate[0] + 1.5 * ss, plate[1] + 1.5 * ss, plate[2] - 1.5 * ss, plate[3] - 1.5 * ss],
                           radius=6 * ss, fill=BADGE_PLATE + (255,))

    return img.resize((W, H), Image.LANCZOS).convert("RGBA")


# ----------------------------------------------------------------------------------------------
# knob

def knob_frame(fw, fh, cx, cy, radius, angle, ss=4):
    """A black fluted knob with a brushed cap and a white pointer, light from the top left."""
    w, h = fw * ss, fh * ss
    cx, cy, R = cx * ss, cy * ss, radius * ss
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float64) + 0.5
    dx, dy = xx - cx, yy - cy
    r = np.hypot(dx, dy)
    theta = np.arctan2(dx, -dy)  # clockwise from 12 o'clock
    rot = math.radians(angle)

    body = disc_coverage(r, R)
    # fluted skirt: 30 ridges that turn with the knob
    flutes = 0.5 + 0.5 * np.cos(30 * (theta - rot))
    light = -np.cos(theta - math.radians(-45))  # 1 towards the top left
    skirt = 30 + 26 * flutes * (r > 0.80 * R) + 22 * light * (r / R)
    # the bevel between skirt and cap
    bevel = (r > 0.66 * R) & (r <= 0.80 * R)
    skirt = np.where(bevel, 42 + 40 * light, skirt)
    # brushed cap: a conic sheen that stays with the light
    cap = r <= 0.66 * R
    conic = 0.5 + 0.5 * np.cos(2 * (theta - math.radians(-40)))
    cap_tone = 150 + 70 * conic + 16 * light + RNG.normal(0, 2.5, r.shape)
    tone = np.where(cap, cap_tone, skirt)
    rgb = np.dstack([tone, tone + 1, tone + 3])
    # dark ring where cap and skirt meet
    ring = np.exp(-((r - 0.66 * R) ** 2) / (2 * (0.012 * R) ** 2))
    rgb = rgb * (1 - 0.6 * ring[:, :, None])
    knob = rgba_from_arrays(rgb, body)

    d = ImageDraw.Draw(knob)
    # pointer: a white line across the cap out to the skirt's edge
    p0 = polar(cx, cy, angle, 0.36 * R)
    p1 = polar(cx, cy, angle, 0.97 * R)
    d.line([p0, p1], fill=(250, 250, 246, 255), width=int(0.085 * R))
    d.ellipse([p1[0] - 0.0425 * R, p1[1] - 0.0425 * R, p1[0] + 0.0425 * R, p1[1] + 0.0425 * R],
              fill=(250, 250, 246, 255))

    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    img.alpha_composite(soft_shadow((w, h), body, (0.10 * R, 0.14 * R), 0.09 * R, 0.6))
    img.alpha_composite(knob)
    return reduce(img, (fw, fh))


def make_knob_strip(layout):
    s = layout["strips"]["knob"]
    fw, fh = s["frame_size"]
    ccx, ccy = s["centre_in_frame"]
    draw_w = s["rect"][2]
    radius = 53 * fw / draw_w  # the knobs' radius in art pixels, in frame pixels
    count = s["count"]
    a0, a1 = s["angle_first"], s["angle_last"]
    frames = [knob_frame(fw, fh, ccx, ccy, radius, a0 + (a1 - a0) * i / (count - 1)) for i in range(count)]
    return stack_vertical(frames)


# ----------------------------------------------------------------------------------------------
# rotary selector

def selector_frame(fw, fh, angle, ss=4):
    """A round skirted knob with a raised bar pointer, white index line at its tip."""
    w, h = fw * ss, fh * ss
    cx, cy = w / 2, h / 2
    R = min(w, h) * 0.36
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float64) + 0.5
    dx, dy = xx - cx, yy - cy
    r = np.hypot(dx, dy)
    theta = np.arctan2(dx, -dy)
    rot = math.radians(angle)
    light = -np.cos(theta - math.radians(-45))

    base = disc_coverage(r, R)
    knurl = 0.5 + 0.5 * np.cos(40 * (theta - rot))
    tone = 26 + 18 * knurl * (r > 0.86 * R) + 20 * light * (r / R)
    rgb = np.dstack([tone, tone + 1, tone + 3])
    skirt = rgba_from_arrays(rgb, base)

    # the bar: a long rounded slab along the pointer direction, shaded across its width
    half_len, half_w = 0.41 * min(w, h), 0.10 * min(w, h)
    ux, uy = math.sin(rot), -math.cos(rot)          # along the bar
    vx, vy = math.cos(rot), math.sin(rot)           # across the bar
    along = dx * ux + dy * uy
    across = dx * vx + dy * vy
    # stadium distance field
    clamped = np.clip(along, -half_len + half_w, half_len - half_w)
    dist = np.hypot(along - clamped, across)
    bar_cov = disc_coverage(dist, half_w)
    # the bar narrows towards its tail
    t = (along + half_len) / (2 * half_len)
    cross = across / half_w
    bar_tone = 40 + 34 * np.clip(1 - cross ** 2, 0, 1) - 22 * cross * math.copysign(1, vx - vy + 1e-9) + 8 * t
    bar_rgb = np.dstack([bar_tone, bar_tone + 1, bar_tone + 3])
    bar = rgba_from_arrays(bar_rgb, bar_cov)

    d = ImageDraw.Draw(bar)
    p0 = polar(cx, cy, angle, 0.10 * min(w, h))
    p1 = polar(cx, cy, angle, half_len - 0.045 * min(w, h))
    d.line([p0, p1], fill=(248, 248, 244, 255), width=int(0.04 * min(w, h)))

    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    img.alpha_composite(soft_shadow((w, h), np.maximum(base, bar_cov), (0.03 * R * 2, 0.045 * R * 2),
                                    0.035 * R * 2, 0.55))
    img.alpha_composite(skirt)
    img.alpha_composite(soft_shadow((w, h), bar_cov, (0.04 * R, 0.06 * R), 0.05 * R, 0.5))
    img.alpha_composite(bar)
    return reduce(img, (fw, fh))


def make_selector_strip(control):
    f = control["frames"]
    fw, fh = f["frame_size"]
    return stack_vertical([selector_frame(fw, fh, a) for a in control["angles"]])


# ----------------------------------------------------------------------------------------------
# bat-handle lever

def lever_frame(fw, fh, up, ss=4):
    """A chrome bat-handle toggle on a hex nut, handle thrown up or down."""
    w, h = fw * ss, fh * ss
    cx, cy = w / 2, h / 2
    u = min(w, h)
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float64) + 0.5
    dx, dy = xx - cx, yy - cy
    r = np.hypot(dx, dy)
    theta = np.arctan2(dx, -dy)
    light = -np.cos(theta - math.radians(-45))

    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))

    # washer plate
    plate_r = 0.33 * u
    plate = disc_coverage(r, plate_r)
    tone = 170 + 40 * light * (r / plate_r) + RNG.normal(0, 2.0, r.shape)
    img.alpha_composite(soft_shadow((w, h), plate, (0.02 * u, 0.03 * u), 0.02 * u, 0.45))
    img.alpha_composite(rgba_from_arrays(np.dstack([tone, tone + 2, tone + 5]), plate))

    # hex nut
    nut_r = 0.22 * u
    hexa = np.cos(math.pi / 6) / np.cos(((theta + math.pi / 6) % (math.pi / 3)) - math.pi / 6)
    nut = np.clip((nut_r * hexa - r) + 0.5, 0, 1)
    facet = np.floor((theta + math.pi) / (math.pi / 3))
    facet_tone = 150 + 60 * np.cos(facet * math.pi / 3 + math.radians(45))
    nut_tone = np.where(r < 0.13 * u, 205 + 30 * light, facet_tone)
    img.alpha_composite(soft_shadow((w, h), nut, (0.015 * u, 0.02 * u), 0.012 * u, 0.5))
    img.alpha_composite(rgba_from_arrays(np.dstack([nut_tone, nut_tone + 2, nut_tone + 5]), nut))
    bush = disc_coverage(r, 0.085 * u)
    img.alpha_composite(rgba_from_arrays(np.dstack([60 + 0 * r, 61 + 0 * r, 64 + 0 * r]), bush))

    # handle: a tapered round bar from the bushing to a ball tip, seen from the front
    sign = -1.0 if up else 1.0
    length = 0.33 * u
    base_w, tip_w = 0.06 * u, 0.09 * u
    along = dy * sign            # positive away from the pivot along the handle
    t = np.clip(along / length, 0, 1)
    half = base_w + (tip_w - base_w) * t
    inside = (along >= 0) & (along <= length)
    stem = np.where(inside, np.clip(half - np.abs(dx) + 0.5, 0, 1), 0.0)
    tip_r = 0.095 * u
    tip_cy = cy + sign * length
    ball = disc_coverage(np.hypot(dx, yy - tip_cy), tip_r)
    handle = np.maximum(stem, ball)
    cyl = np.clip(dx / np.maximum(half, 1e-6), -1, 1)
    chrome = 150 + 95 * np.exp(-((cyl + 0.35) ** 2) / 0.06) - 60 * np.clip(cyl, 0, 1) ** 2
    ball_n = np.clip((dx + (yy - tip_cy)) / (1.6 * tip_r), -1, 1)
    ball_tone = 165 - 75 * ball_n + 80 * np.exp(-((dx + 0.35 * tip_r) ** 2 + (yy - tip_cy + 0.35 * tip_r) ** 2)
                                                 / (2 * (0.22 * tip_r) ** 2))
    tone = np.where(ball > stem, ball_tone, chrome)
    img.alpha_composite(soft_shadow((w, h), handle, (0.025 * u, 0.035 * u), 0.02 * u, 0.5))
    img.alpha_composite(rgba_from_arrays(np.dstack([tone, tone + 2, tone + 6]), handle))
    return reduce(img, (fw, fh))


def make_lever_strip(control):
    f = control["frames"]
    fw, fh = f["frame_size"]
    # frame 0 is the first state (handle up), frame 1 the second (handle down)
    return stack_vertical([lever_frame(fw, fh, True), lever_frame(fw, fh, False)])


# ----------------------------------------------------------------------------------------------
# gain-reduction meter

def meter_face(control, fw, fh, ss):
    f = control["frames"]
    px, py = f["position"]
    dw, dh = f["rect"][2], f["rect"][3]
    sx, sy = fw / dw, fh / dh
    pivot = ((control["pivot"][0] - px) * sx * ss, (control["pivot"][1] - py) * sy * ss)
    w, h = fw * ss, fh * ss

    yy, xx = np.mgrid[0:h, 0:w].astype(np.float64) + 0.5
    t = yy / h
    rgb = np.empty((h, w, 3))
    for c in range(3):
        rgb[:, :, c] = METER_FACE_TOP[c] + (METER_FACE_BOTTOM[c] - METER_FACE_TOP[c]) * t
    # warm back-light falling off to the edges
    glow = np.exp(-(((xx - w / 2) / (0.55 * w)) ** 2 + ((yy - 0.7 * h) / (0.9 * h)) ** 2))
    rgb = rgb * (0.86 + 0.14 * glow[:, :, None])
    face = rgba_from_arrays(rgb, np.ones((h, w)))
    d = ImageDraw.Draw(face)

    marks = [(float(m["label"]), m["angle"]) for m in control["marks"]]
    values = [m[0] for m in marks]
    angles = [m[1] for m in marks]
    unit = sx * ss  # frame pixels per art pixel, supersampled
    # The pivot sits 162 art pixels below the window's top edge and off its centre: an arc of 112
    # with its numbers at 140 keeps the whole scale inside the window at every mark angle.
    r_arc = METER_ARC * unit
    box = [pivot[0] - r_arc, pivot[1] - r_arc, pivot[0] + r_arc, pivot[1] + r_arc]
    d.arc(box, start=angles[0] - 90, end=angles[-1] - 90, fill=METER_INK + (255,), width=int(2.2 * unit))
    # heavy compression: a red band over the top of the scale
    red_from = float(np.interp(12.0, values, angles))
    r_red = r_arc + 6 * unit
    d.arc([pivot[0] - r_red, pivot[1] - r_red, pivot[0] + r_red, pivot[1] + r_red], start=red_from - 90,
          end=angles[-1] - 90, fill=METER_RED + (255,), width=int(7 * unit))
    for v in np.arange(values[0], values[-1] + 0.01, 1.0):
        a = float(np.interp(v, values, angles))
        major = (v % 4) == 0
        half = (v % 2) == 0
        length = 15 if major else (10 if half else 6)
        p0 = polar(pivot[0], pivot[1], a, r_arc)
        p1 = polar(pivot[0], pivot[1], a, r_arc + length * unit)
        d.line([p0, p1], fill=METER_INK + (255,), width=int((2.6 if major else 1.4) * unit))
    f_num = font(19 * unit)
    for m in control["marks"]:
        tx, ty = polar(pivot[0], pivot[1], m["angle"], r_arc + METER_NUMBERS_OUT * unit)
        text_centred(d, (tx, ty), m["label"], f_num, METER_INK + (255,))
    text_centred(d, (pivot[0], pivot[1] - METER_CAPTION_UP * unit), control["label"], font(15 * unit), METER_INK + (255,),
                 tracking=1.2 * unit)
    return face, pivot, (control["needle"] if "needle" in control else (control["pivot"][1] - control["bounds"][1]) * 0.97) * sx * ss


def glass(w, h):
    """The meter glass: a top inner shadow and a soft diagonal reflection."""
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float64) + 0.5
    shade = np.clip(1 - yy / (0.22 * h), 0, 1) ** 2 * 0.45
    edge = np.clip(1 - np.minimum(xx, w - xx) / (0.05 * w), 0, 1) ** 2 * 0.35
    dark = np.maximum(shade, edge)
    diag = (xx / w) * 0.9 + (yy / h) * 0.45
    refl = np.exp(-((diag - 0.38) ** 2) / (2 * 0.07 ** 2)) * 0.16
    rgb = np.dstack([255 * refl / np.maximum(refl + dark, 1e-6)] * 3)
    alpha = np.clip(refl + dark, 0, 1)
    return rgba_from_arrays(rgb, alpha)


def pivot_housing(w, h, pivot, radius):
    """The black dome that covers the needle's pivot at the bottom of the window."""
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float64) + 0.5
    dx, dy = xx - pivot[0], yy - pivot[1]
    r = np.hypot(dx, dy)
    cov = disc_coverage(r, radius)
    rim = np.exp(-((r - radius * 0.96) ** 2) / (2 * (radius * 0.025) ** 2))
    tone = 24 + 40 * rim * np.clip(-dx / radius + 0.3, 0, 1.3)
    housing = rgba_from_arrays(np.dstack([tone, tone, tone + 2]), cov)
    shadow = soft_shadow((w, h), cov, (0, -radius * 0.04), radius * 0.08, 0.45)
    out = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    out.alpha_composite(shadow)
    out.alpha_composite(housing)
    return out


def make_meter_strip(control):
    f = control["frames"]
    fw, fh = f["frame_size"]
    ss = 4
    face, pivot, needle_len = meter_face(control, fw, fh, ss)
    w, h = fw * ss, fh * ss
    cover = glass(w, h)
    housing = pivot_housing(w, h, pivot, 0.36 * needle_len)
    count = f["count"]
    a0, a1 = f["angle_first"], f["angle_last"]
    frames = []
    for i in range(count):
        a = a0 + (a1 - a0) * i / (count - 1)
        img = face.convert("RGB")
        d = ImageDraw.Draw(img, "RGBA")
        start = polar(pivot[0], pivot[1], a, 0.3 * needle_len)
        tip = polar(pivot[0], pivot[1], a, needle_len)
        # soft shadow of the needle on the face, then the needle
        d.line([(start[0] + 3 * ss, start[1] + 4 * ss), (tip[0] + 3 * ss, tip[1] + 4 * ss)],
               fill=(60, 45, 20, 70), width=int(2.4 * ss))
        d.line([start, tip], fill=(18, 18, 18, 255), width=int(1.5 * ss))
        img = img.convert("RGBA")
        img.alpha_composite(housing)
        img.alpha_composite(cover)
        bd = ImageDraw.Draw(img)
        bd.rectangle([0, 0, w - 1, h - 1], outline=(10, 10, 11, 255), width=int(1.2 * ss))
        frames.append(reduce(img, (fw, fh)))
    return stack_vertical(frames)


# ----------------------------------------------------------------------------------------------

def main():
    layout, controls = load_layout()
    save(make_background(layout, controls), "art_bg.png")
    save(make_knob_strip(layout), "knob.png")
    for cid in ("attack", "ratio", "release"):
        save(make_selector_strip(controls[cid]), cid + ".png")
    for cid in ("comp_in", "sc_in"):
        save(make_lever_strip(controls[cid]), cid + ".png")
    save(make_meter_strip(controls["gr"]), "meter_gr.png")


if __name__ == "__main__":
    main()
