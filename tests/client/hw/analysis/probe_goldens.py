#!/usr/bin/python3
"""Independent evaluation of the transfer probe's input levels, for the golden values in the
probe tests: a 1 kHz tone whose phase runs on across the 21 levels, rounded to 32-bit floats,
averaged over the 256-sample blocks that end in each level's last 0.1 s.

Run with Debian's python3 (python3-numpy):
    /usr/bin/python3 tests/client/hw/analysis/probe_goldens.py
"""

import math

import numpy as np

RATE = 48000.0
per_level = int(0.35 * RATE)
measured_from = per_level - int(0.1 * RATE)
first_block = (measured_from // 256) * 256  # the first block that ends after measured_from
step = 2 * math.pi * 1000 / RATE
phases = np.cumsum(np.concatenate(([0.0], np.full(21 * per_level - 1, step))))

for index in range(21):
    level = -60 + 3 * index
    amplitude = 10 ** (level / 20) * math.sqrt(2)
    tone = (np.sin(phases[index * per_level:(index + 1) * per_level]) * amplitude).astype(np.float32)
    window = tone[first_block:].astype(np.float64)
    mean_square = float(np.sum(window * window)) / len(window)
    if level in (-60, -30, 0):
        print(f"level {level:+d}: input {10 * math.log10(mean_square):.6f} dBFS")
