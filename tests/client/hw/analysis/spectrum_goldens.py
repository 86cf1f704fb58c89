#!/usr/bin/python3
"""Independent evaluation of the spectrum analysers' answers, for the golden values in the
spectrum tests.

Run with Debian's python3 (python3-numpy):
    /usr/bin/python3 tests/client/hw/analysis/spectrum_goldens.py
"""

import math

import numpy as np

SIZE = 4096
RATE = 48000.0


def hann_normalised(n):
    i = np.arange(n)
    w = 0.5 - 0.5 * np.cos(2 * np.pi * i / (n - 1))  # symmetric
    return w * n / w.sum()  # mean 1: a DC level reads through unchanged


def bins_db(frame):
    spectrum = np.abs(np.fft.rfft(frame * hann_normalised(SIZE)))[: SIZE // 2] / 1024
    with np.errstate(divide="ignore"):
        return np.where(spectrum > 0, np.maximum(20 * np.log10(spectrum), -140), -140)


def band_range(j, rate):
    bin_hz = rate / SIZE
    fc = 20 * 1000 ** ((j + 0.5) / 60)
    return max(1, math.floor(fc * 2 ** (-1 / 12) / bin_hz)), min(2047, math.ceil(fc * 2 ** (1 / 12) / bin_hz))


def band_db(levels, j, rate):
    lo, hi = band_range(j, rate)
    total = sum(10 ** (levels[k] / 10) for k in range(lo, hi + 1)) if hi >= lo else 0.0
    return 10 * math.log10(max(total / max(hi - lo + 1, 1), 1e-14))


n = np.arange(SIZE)
sine = 0.5 * np.sin(2 * np.pi * 100 * n / SIZE)
levels = bins_db(sine)
print("0.5 sine on bin 100: bins 99, 100, 101 =", ", ".join(f"{levels[k]:.4f}" for k in (99, 100, 101)))
print("band 0 at 48 kHz covers bins", band_range(0, RATE))
band = next(j for j in range(60) if band_range(j, RATE)[0] <= 100 <= band_range(j, RATE)[1])
print(f"band holding bin 100: {band}, bins {band_range(band, RATE)}, level {band_db(levels, band, RATE):.4f} dB")
