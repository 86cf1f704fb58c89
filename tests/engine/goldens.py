#!/usr/bin/python3
"""Independent evaluation of the engine's formulas, for the golden values in the engine tests.

Run with Debian's python3, which has numpy and scipy (python3-numpy, python3-scipy):
    /usr/bin/python3 tests/engine/goldens.py
"""

import math
from decimal import Decimal, getcontext

import os
import sys

import numpy as np
from scipy import signal

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from compressor_formulas import biquad, core, transformer_curve  # noqa: E402

getcontext().prec = 50


def db_at(b, a, f):
    _, h = signal.freqz(b, a, worN=[2 * math.pi * f])
    m = abs(h[0])
    return 20 * math.log10(m) if m > 0 else float("-inf")


print("== Biquad magnitudes (dB) at DC, f0, Nyquist; rate 48000")
cases = [("hp", 120.0, 0.707, 0.0), ("hp", 1000.0, 0.707, 0.0), ("peak", 1600.0, 0.407, 6.0),
         ("peak", 1600.0, 0.407, -6.0), ("shelf", 5000.0, 0.3, 10.0), ("shelf", 5000.0, 0.3, -10.0),
         ("shelf", 5000.0, 0.3, 0.0)]
for kind, hz, q, g in cases:
    b, a = biquad(kind, hz / 48000.0, q, g)
    print(kind, hz, q, g, ["%.12g" % db_at(b, a, f) for f in (1e-9, hz / 48000.0, 0.5)])

print("== Halfband taps")
w = [0.317956, -0.105047, 0.061915, -0.043056, 0.032309, -0.025272, 0.020254, -0.01647,
     0.013505, -0.011119, 0.009163, -0.007542, 0.006187, -0.005051, 0.004099, -0.003301,
     0.002635, -0.002082, 0.001627, -0.001255, 0.000954, -0.000713, 0.000524, -0.000377,
     0.000264, -0.00018, 0.000118, -0.000075, 0.000045, -0.000025, 0.000012, -0.000005]
h = np.zeros(129)
h[64] = 0.5
for j, wk in enumerate(w):
    k = 2 * j + 1
    h[64 - k] = h[64 + k] = wk
# Frequencies as fractions of the base rate (the filter runs at twice it).
freqs = [0.0, 0.1, 0.2, 0.3, 0.4, 0.46, 0.5, 0.54, 0.57, 0.6, 0.75, 0.9, 1.0]
_, resp = signal.freqz(h, worN=[math.pi * f for f in freqs])
for f, r in zip(freqs, resp):
    print("%.2f  %.12g dB" % (f, 20 * math.log10(abs(r))))
fine = np.linspace(0, 1, 20001)
_, rf = signal.freqz(h, worN=math.pi * fine)
mag = 20 * np.log10(np.abs(rf))
print("max |dB| up to 0.46:", np.max(np.abs(mag[fine <= 0.46])))
print("max dB from 0.57:", np.max(mag[fine >= 0.57]))
print("DC gain of one halfband:", h.sum(), " composite up x2 then down:", 2 * h.sum() ** 2)
comp = 2 * np.convolve(h, h)[::2]
print("composite impulse peak at base sample", int(np.argmax(np.abs(comp))), "value %.15g" % comp[64])

print("== Smoothing and envelope coefficients")
for rate in (44100.0, 48000.0, 96000.0):
    print(rate, "a = %.17g" % math.exp(-2 * math.pi / (0.1 * rate)),
          "10 ms = %.17g" % 0.01 ** (1 / (10 * rate * 0.001)),
          "5 ms = %.17g" % 0.01 ** (1 / (5 * rate * 0.001)),
          "50 ms = %.17g" % 0.01 ** (1 / (50 * rate * 0.001)))

print("== tanh references (50 digits)")


def tanh_dec(x):
    e = (Decimal(x) * 2).exp()
    return (e - 1) / (e + 1)


for x in (1e-5, 0.01, 0.05, 0.0625, 0.1, 0.3, 0.5, 0.9, 0.95, 1.0, 1.5, 3.0, 10.0, 19.9):
    print("%r  %s" % (x, float(tanh_dec(x)).hex()), "%.17g" % float(tanh_dec(x)))

print("== Composite 2x impulse around its peak (base samples 62..66)")
print(["%.15g" % v for v in comp[62:67]], " sum of taps %.15g" % h.sum(), " squared %.15g" % (h.sum() ** 2))

print("== Smoother steps per frame at 48000 (a as in the engine)")
a = math.exp(-2 * math.pi / (0.1 * 48000.0))
b = 1 - a
g = 0.5
for _ in range(3):
    g = a * g + b * 1.0
print("gain 0.5 -> 1 after three steps %.17g" % g, " after one %.17g" % (a * 0.5 + b))
m = 1.0
for _ in range(2):
    m = a * m + b * 2.0
print("make-up 1 -> 2 after two steps %.17g" % m)
x = 1.0
for _ in range(4):
    x = a * x + b * 0.0
print("mix 1 -> 0 after four steps %.17g" % x)

print("== Gain computer: threshold -20, 4:1, knee factor 0.7")
thr, s, kf = -20.0, 0.75, 0.7
w_ = -thr * kf
lo, hi = thr - w_ / 2, thr + w_ / 2
for L in (-40.0, -27.0, -24.0, -20.0, -13.0, -10.0, 0.0):
    if w_ > 0 and lo < L < hi:
        gdb = (lo - L) * (s * (L - lo) / w_ * 0.5)
    else:
        gdb = min(s * (thr - L), 0.0)
    print(L, "%.17g" % gdb)

print("== Section coefficients, exact (b0, b1, b2, a1, a2 as hex floats)")
for kind, hz, rate, q, g in [("peak", 1600.0, 48000.0, 0.407, 8.3), ("peak", 1600.0, 44100.0, 0.407, -1.5),
                             ("shelf", 5000.0, 48000.0, 0.3, 9.2), ("shelf", 5000.0, 96000.0, 0.3, 5.3),
                             ("shelf", 5000.0, 44100.0, 0.3, -10.0), ("hp", 120.0, 48000.0, 0.707, 0.0)]:
    (b0, b1, b2), (_, a1, a2) = biquad(kind, hz / rate, q, g)
    print(kind, hz, rate, g, ", ".join(float(x).hex() for x in (b0, b1, b2, a1, a2)))

print("== Shapers: ws1, ws2, wsX, transformer out (hex floats) at the engine's drives")
GI, GD, GT = 10 ** (-5 / 20), 0.01, 10 ** (-15 / 20)


for x in (-3.0, -1.0, -0.4, -0.01, 0.0, 0.02, 0.3, 0.8, 1.5, 4.0):
    print("{ %r, %s, %s, %s, %s }," % (x, float(core(x, GI) / GI).hex(), float(core(x, GD)).hex(),
                                       float(transformer_curve(core(x, GT) - 1e-15, GT)).hex(),
                                       float(transformer_curve(x * GT - 1e-15, GT)).hex()))

print("== Detector chain: left section states after 500 frames of the test programme")
print("   (48 kHz, Detector High 30, Mid -3 dB, Sidechain HPF reading 200, no Turbo)")


def section_states(kind, hz, q, gain_db, x):
    b, a = biquad(kind, hz / 48000.0, q, gain_db)
    y, zf = signal.lfilter(b, a, x, zi=np.zeros(2))
    return y, zf


i = np.arange(500)
prog = 0.6 * np.sin(0.031 * i) + 0.2 * np.sin(0.71 * i)
offsets = np.where(i % 2 == 0, 1e-15, -1e-15)
det = np.array([core(core(v - o, GI) / GI, GD) for v, o in zip(prog, offsets)])
f32 = lambda v: v.astype(np.float32).astype(np.float64)  # noqa: E731
hp_y, hp_z = section_states("hp", 120 + 880 * (200 - 20) / 480, 0.707, 0.0, f32(det))
pk_y, pk_z = section_states("peak", 1600.0, 0.407, -3.0 + 4.0, f32(hp_y))
padded = np.zeros(1000)
padded[0::2] = f32(pk_y)
_, sh_z = section_states("shelf", 5000.0, 0.3, -(30 / 100 * 10 - 10), padded)
print("hp   ", ", ".join(float(v).hex() for v in hp_z))
print("peak ", ", ".join(float(v).hex() for v in pk_z))
print("shelf", ", ".join(float(v).hex() for v in sh_z))
