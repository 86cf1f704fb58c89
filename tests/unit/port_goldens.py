#!/usr/bin/python3
"""Independent numbers for the port's tests: the compressor's formulas evaluated from their
definitions (normalised values -> engine settings, shapers, detector sections, envelope, gain
computer and smoothing), written with numpy and scipy and never from the C++ sources.

Run with Debian's python3 (python3-numpy, python3-scipy):
    /usr/bin/python3 tests/unit/port_goldens.py
It prints the C++ table rows that tests/unit/KestrineSoundTest.cpp and
tests/unit/KestrinePortTest.cpp hold.
"""

import math
import os
import sys

import numpy as np
from scipy import signal

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from compressor_formulas import biquad, core, transformer_curve  # noqa: E402

RATE = 48000.0
f32 = np.float32

# The unit's trims (unit 1): added to the threshold in dB, multiplied into the sidechain reading.
THRESHOLD_TRIM_DB = 0.117
SC_HPF_TRIM = 0.98887

ATTACK_MS = [0.1, 0.3, 10.0, 30.0, 100.0, 300.0]
RATIOS = [1.5, 2.0, 3.0, 4.0, 5.0, 10.0]
KNEES = [0.95, 0.9, 0.8, 0.7, 0.6, 0.3]
RELEASE_MS = [100.0, 300.0, 600.0, 1200.0, 2000.0]

INPUT_DRIVE = 10 ** (-5 / 20)
DETECTOR_DRIVE = 0.01
TRANSFORMER_DRIVE = 10 ** (-15 / 20)


def round_half_away(x):
    return math.trunc(x + math.copysign(0.49999999999999994, x))


def round_half_away_f32(x):
    x = f32(x)
    return int(np.trunc(f32(x + f32(math.copysign(0.49999997, float(x))))))


def settings_from(n):
    """The engine settings that fifteen normalised values (float32) stand for."""
    n = [float(f32(v)) for v in n]
    s = {}
    d = n[0] * 35 - 40 + THRESHOLD_TRIM_DB
    d = min(max(d, -40.0), -5.0)
    s["thresholdDial"] = float(f32((d + 40) / 35)) * 30 - 15
    e = (n[6] * 480 + 20) * SC_HPF_TRIM
    e = min(max(e, 20.0), 500.0)
    s["scHpf"] = float(f32((e - 20) / 480)) * 480 + 20
    s["boost"] = 10 ** ((n[7] * 10) / 20)
    s["high"] = n[9] * 100
    s["makeup"] = 10 ** ((n[4] * 15) / 20)
    s["midDb"] = n[8] * 12 - 6
    s["mix"] = n[5] * 100 / 100
    s["transMix"] = n[10] * 100 / 100
    s["tiltDb"] = n[11] * 12 - 6
    s["attackMs"] = ATTACK_MS[round_half_away(n[1] * 5)]
    i = round_half_away(n[2] * 5)
    s["ratio"], s["kneeFactor"] = RATIOS[i], KNEES[i]
    s["releaseMs"] = RELEASE_MS[round_half_away(n[3] * 4)]
    s["turboFilters"] = s["stereoLink"] = round_half_away_f32(n[12])
    s["inputTransformer"] = s["outputTransformer"] = round_half_away_f32(n[13])
    quality = round_half_away_f32(n[14])
    s["oversampling"], s["latency"] = (2, 64) if quality == 1 else (0, 0)
    return s


# --- shapers ---------------------------------------------------------------------------------

def ws1(x):
    return core(x, INPUT_DRIVE) / INPUT_DRIVE


def wsx(x):
    return transformer_curve(core(x, TRANSFORMER_DRIVE) - 1e-15, TRANSFORMER_DRIVE)


def transformer_out(y):
    return transformer_curve(y * TRANSFORMER_DRIVE - 1e-15, TRANSFORMER_DRIVE)


# --- detector sections -----------------------------------------------------------------------

def section(kind, f, q, gain_db):
    return biquad(kind, min(f, 0.45), q, gain_db)


def rounded(x):
    return x.astype(np.float32).astype(np.float64)


def detector_channel(det, s, rate):
    """Detector shaper output through high-pass, peak and shelf, rounded to 32-bit between."""
    base, offset = (20.0, 0.0) if s["turboFilters"] == 1 else (120.0, 4.0)
    hpf_hz = base + (1000 - base) * (s["scHpf"] - 20) / 480
    shelf_db = -(s["high"] / 100 * 10 - 10)
    b, a = section("hp", hpf_hz / rate, 0.707, 0.0)
    y = rounded(signal.lfilter(b, a, rounded(det)))
    b, a = section("peak", 1600 / rate, 0.407, s["midDb"] + offset)
    y = rounded(signal.lfilter(b, a, y))
    # The shelf takes one extra step with silence after every sample.
    b, a = section("shelf", 5000 / rate, 0.3, shelf_db)
    padded = np.zeros(2 * len(y))
    padded[0::2] = y
    return rounded(signal.lfilter(b, a, padded)[0::2])


def gain_state_after(left, right, s, rate):
    """The smoothed gain of a freshly prepared port after the whole input (transient blend off)."""
    shaper = wsx if s["inputTransformer"] == 1 else ws1
    offsets = np.where(np.arange(len(left)) % 2 == 0, 1e-15, -1e-15)
    dl = 100 * detector_channel(core(shaper(left - offsets), DETECTOR_DRIVE), s, rate)
    dr = 100 * detector_channel(core(shaper(right - offsets), DETECTOR_DRIVE), s, rate)
    if s["stereoLink"] == 1:
        dl = dr = (dl + dr) * 0.5
    level = np.abs(np.maximum(dl, dr))

    a = math.exp(-2 * math.pi / (0.1 * rate))
    threshold_db = (s["thresholdDial"] + 15) / 30 * 35 - 40
    attack = 0.01 ** (1 / (s["attackMs"] * rate * 0.001))
    release = 0.01 ** (1 / (s["releaseMs"] * rate * 0.001))
    steps = 3 if s["oversampling"] == 0 else 1

    # State right after a reset: 5 ms / 50 ms for the first frame, ratio 4, threshold 0, no knee.
    att, rel = 0.01 ** (1 / (5 * rate * 0.001)), 0.01 ** (1 / (50 * rate * 0.001))
    env, gain = 0.0, 1.0
    slope, thr, knee_w, knee_lo, knee_hi = 0.75, 0.0, 0.0, 0.0, 0.0
    thr_state = threshold_db
    for lv in level:
        env = (env - lv) * (att if lv > env else rel) + lv
        ldb = math.log(abs(env)) * 8.685889638065037 if env != 0 else -math.inf
        if knee_w > 0 and knee_lo < ldb < knee_hi:
            g = -slope * (ldb - knee_lo) ** 2 / (2 * knee_w)
        else:
            g = min(slope * (thr - ldb), 0.0)
        att, rel = attack, release
        slope = 1 - 1 / s["ratio"]
        thr_state = a * thr_state + (1 - a) * threshold_db
        thr = thr_state
        knee_w = -thr * s["kneeFactor"]
        knee_lo, knee_hi = thr - knee_w / 2, thr + knee_w / 2
        target = math.exp(g * 0.1151292546497)
        for _ in range(steps):
            gain = a * gain + (1 - a) * target
    return gain


def sine(db, hz, n, rate):
    i = np.arange(n)
    return rounded(10 ** (db / 20) * np.sin(2 * math.pi * hz * i / rate)).astype(np.float64)


DEFAULTS = [1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.5, 1.0, 0.0, 0.5, 0.0, 0.0, 0.0]


def with_values(**changes):
    names = ["threshold", "attack", "ratio", "release", "makeup", "mix", "scHpf", "boost", "mid",
             "high", "transMix", "transTilt", "turbo", "xformer", "quality"]
    v = list(DEFAULTS)
    for k, val in changes.items():
        v[names.index(k)] = val
    return v


# --- the gain-reduction table ------------------------------------------------------------------
# Columns: level dBFS, frequency Hz, how the channels carry the sine, normalised threshold, ratio,
# mid, high, sidechain HPF, turbo, transformer. Stereo "both" is the same sine on both channels,
# "left" leaves the right channel silent, "inverted" puts the negated sine on the right.
GR_ROWS = [
    (-6, 1000, "both", 0.5, 0.6, 0.5, 1.0, 0.0, 0, 0),
    (-6, 1000, "both", 0.0, 1.0, 0.5, 1.0, 0.0, 0, 0),
    (-20, 1000, "both", 0.25, 0.2, 0.5, 1.0, 0.0, 0, 0),
    (-3, 1000, "both", 1.0, 0.0, 0.5, 1.0, 0.0, 0, 0),
    (-6, 1600, "both", 0.5, 0.6, 1.0, 1.0, 0.0, 0, 0),
    (-6, 1600, "both", 0.5, 0.6, 0.0, 1.0, 0.0, 0, 0),
    (-12, 6000, "both", 0.5, 0.6, 0.5, 0.0, 0.0, 0, 0),
    (-12, 6000, "both", 0.5, 0.6, 0.5, 0.5, 0.0, 0, 0),
    (-6, 100, "both", 0.5, 0.6, 0.5, 1.0, 0.0, 0, 0),
    (-6, 100, "both", 0.5, 0.6, 0.5, 1.0, 0.5, 0, 0),
    (-6, 100, "both", 0.5, 0.6, 0.5, 1.0, 0.0, 1, 0),
    (-6, 1000, "left", 0.5, 0.6, 0.5, 1.0, 0.0, 0, 0),
    (-6, 1000, "left", 0.5, 0.6, 0.5, 1.0, 0.0, 1, 0),
    (-6, 1000, "inverted", 0.5, 0.6, 0.5, 1.0, 0.0, 1, 0),
    (0, 1000, "both", 0.5, 0.6, 0.5, 1.0, 0.0, 0, 1),
    (-6, 200, "left", 0.3, 0.8, 0.5, 1.0, 0.0, 0, 1),
]
GR_FRAMES = 48000


def gain_reduction_db(row, quality):
    db, hz, layout, thr, ratio, mid, high, hpf, turbo, xf = row
    s = settings_from(with_values(threshold=thr, ratio=ratio, mid=mid, high=high, scHpf=hpf,
                                  turbo=turbo, xformer=xf, quality=quality))
    x = sine(db, hz, GR_FRAMES, RATE)
    right = {"both": x, "left": np.zeros_like(x), "inverted": -x}[layout]
    g = gain_state_after(x, right, s, RATE)
    return 20 * math.log10(max(min(g, 1.0), 1e-6))


# --- transformer harmonics ---------------------------------------------------------------------
# A loud low sine with the sidechain high-pass at the top of its range stays under the threshold,
# so the gain stage is exactly 1 and the output is the shapers' alone.
HARMONIC_HZ = 100.0
HARMONIC_DB = [-1.0, -40.0]
HARMONIC_SKIP = 9600  # frames before the measured window
HARMONIC_FRAMES = 24000  # 50 periods of 100 Hz at 48 kHz


def harmonics_dbc(db, transformer):
    x = sine(db, HARMONIC_HZ, HARMONIC_SKIP + HARMONIC_FRAMES, RATE)[HARMONIC_SKIP:]
    y = transformer_out(wsx(x)) if transformer else ws1(x)
    i = np.arange(len(y)) + HARMONIC_SKIP
    mags = []
    for h in (1, 2, 3):
        ph = 2 * math.pi * HARMONIC_HZ * h * i / RATE
        mags.append(abs(np.sum(y * np.exp(-1j * ph))) * 2 / len(y))
    return 20 * math.log10(mags[0]), 20 * math.log10(mags[1] / mags[0]), 20 * math.log10(mags[2] / mags[0])


def main():
    print("// Apply-table goldens (display units in the engine)")
    for what, n in [("threshold 0", with_values(threshold=0.0)), ("threshold 0.5", with_values(threshold=0.5)),
                    ("threshold 1", with_values(threshold=1.0)), ("scHpf 1", with_values(scHpf=1.0)),
                    ("scHpf 0.5", with_values(scHpf=0.5)), ("scHpf 0", with_values(scHpf=0.0))]:
        s = settings_from(n)
        print("//  %-14s dial %.17g  scHpf %.17g" % (what, s["thresholdDial"], s["scHpf"]))
    for what, key, n in [("mid 0.3", "midDb", with_values(mid=0.3)), ("high 0.3", "high", with_values(high=0.3)),
                         ("mix 0.3", "mix", with_values(mix=0.3)), ("boost 1", "boost", with_values(boost=1.0)),
                         ("makeup 1", "makeup", with_values(makeup=1.0))]:
        print("//  %-14s %s %.17g" % (what, key, settings_from(n)[key]))

    print("\n// Parameters by id: display value, normalised, the engine settings it moves")
    params = [("threshold", -15, 15, -15), ("attack", 0, 5, 2), ("ratio", 0, 5, 5), ("release", 0, 4, 3),
              ("makeup", 0, 15, 15), ("mix", 0, 100, 25), ("scHpf", 20, 500, 500), ("boost", 0, 10, 5),
              ("mid", -6, 6, -3), ("high", 0, 100, 25), ("transMix", 0, 100, 75), ("transTilt", -6, 6, 3),
              ("turbo", 0, 1, 1), ("xformer", 0, 1, 1), ("quality", 0, 1, 1)]
    base = settings_from(DEFAULTS)
    print("// defaults: " + ", ".join("{ \"%s\", %.17g }" % kv for kv in base.items()))
    for pid, lo, hi, value in params:
        normalised = float(f32(f32(value - lo) / f32(hi - lo)))
        moved = settings_from(with_values(**{pid: normalised}))
        changes = ", ".join("{ \"%s\", %.17g }" % (k, moved[k]) for k in moved if moved[k] != base[k])
        print('{ "%s", %g, { %s } },' % (pid, value, changes))

    print("// makeup over 0..24 dB at 1: %.17g; mid over -12..12 at 0.25: %.17g" % (10 ** (24 / 20), -12 + 0.25 * 24))

    print("\n// Gain-reduction table: 1x dB, 2x dB")
    for row in GR_ROWS if "--quick" not in sys.argv else []:
        one, two = gain_reduction_db(row, 0.0), gain_reduction_db(row, 1.0)
        db, hz, layout, thr, ratio, mid, high, hpf, turbo, xf = row
        print("{ %g, %g, Layout::%s, %.2ff, %.2ff, %.2ff, %.2ff, %.2ff, %d, %d, %.3f, %.3f }," % (
            db, hz, layout, thr, ratio, mid, high, hpf, turbo, xf, one, two))

    print("\n// Harmonics: level dBFS, fundamental dB, 2nd dBc, 3rd dBc (transformer off, on)")
    for db in HARMONIC_DB:
        off, on = harmonics_dbc(db, False), harmonics_dbc(db, True)
        print("{ %g, { %.4f, %.4f, %.4f }, { %.4f, %.4f, %.4f } }," % ((db,) + off + on))


if __name__ == "__main__":
    main()
