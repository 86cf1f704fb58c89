"""The compressor's formulas that more than one goldens script evaluates: the detector
sections' design and the shapers' core and transformer curve, written from their definitions
with numpy (the shapers take single values or arrays)."""

import math

import numpy as np


def biquad(kind, f, q, gain_db):
    k = math.tan(math.pi * f)
    v = 10 ** (abs(gain_db) / 20)
    kk = k * k
    if kind == "hp":
        n = 1 / (1 + k / q + kk)
        return [n, -2 * n, n], [1, 2 * (kk - 1) * n, (1 - k / q + kk) * n]
    if kind == "peak":
        if gain_db >= 0:
            n = 1 / (1 + k / q + kk)
            return ([(1 + v * k / q + kk) * n, 2 * (kk - 1) * n, (1 - v * k / q + kk) * n],
                    [1, 2 * (kk - 1) * n, (1 - k / q + kk) * n])
        n = 1 / (1 + v * k / q + kk)
        return ([(1 + k / q + kk) * n, 2 * (kk - 1) * n, (1 - k / q + kk) * n],
                [1, 2 * (kk - 1) * n, (1 - v * k / q + kk) * n])
    if kind == "shelf":
        if gain_db >= 0:
            n = 1 / (1 + k / q + kk)
            return ([(v + v * k / q + kk) * n, 2 * (kk - v) * n, (v - v * k / q + kk) * n],
                    [1, 2 * (kk - 1) * n, (1 - k / q + kk) * n])
        n = 1 / (v + v * k / q + kk)
        return ([(1 + k / q + kk) * n, 2 * (kk - 1) * n, (1 - k / q + kk) * n],
                [1, 2 * (kk - v) * n, (v - v * k / q + kk) * n])
    raise ValueError(kind)


def core(x, g):
    a = x * g - 1e-15
    a3 = a * (a * a)
    return (a + (0.04 * np.tanh(a3) + 0.001 * np.tanh(a * a))) - 0.01 * np.arctan(a3 * a * a * a * a) + 1e-15


def transformer_curve(z, g):
    z3 = (z * z) * z
    return (np.tanh(z) + np.sin(np.tanh(z3) + np.tanh(z * z3)) + 1e-15) / g
