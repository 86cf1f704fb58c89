#!/usr/bin/python3
"""Fits the transient detector network and writes engine/TransientCoefficients.{h,cpp}.

The network is two analogue second-order sections in cascade,

    low  (s^2 + a1 s) / (s^2 + p1 s + p0)        DC block, fixed-ish low cut
    tilt (b2 s^2 + b1 s + b0) / (s^2 + q1 s + q0) tilt shelf and low-band polarity

whose coefficients are cubic polynomials in u = 2 * tilt - 1.5 (tilt 0.25..1.25 -> u -1..1).
Transient::init discretises them with the bilinear transform (s = 2 r (1 - 1/z) / (1 + 1/z)),
which maps polynomial coefficients to polynomial coefficients, so the per-sample work is a
few Horner steps and one division.

The target is the measured response of the unit at 48 kHz (magnitude in dB, phase lead in
degrees) at five tilt settings, plus its first impulse sample. The fit compares against the
analogue frequencies the bilinear transform maps the table frequencies to, compares phase
with wrap-around, and keeps every pole in the left half-plane for all u in [-1, 1].

Run with Debian's python3 (python3-numpy, python3-scipy) from the repository root:
    /usr/bin/python3 tools/fit_transient.py           fit and write the sources
    /usr/bin/python3 tools/fit_transient.py --check   check the committed coefficients

What a fit guarantees: the coefficients it writes meet the targets that report() prints
(table within 0.3 dB and 3 degrees, first sample within 3 %, 44.1 and 96 kHz within 0.1 dB
of 48 kHz, every pole stable over the whole tilt range). It does not guarantee the same
digits on another machine: the random starts are seeded and BLAS runs on one thread, but a
different numpy, LAPACK or processor still moves the solver's path, and the written values
then differ from about the sixth digit on with the same fit quality. The committed file is
therefore checked by quality, not by digits: --check reads engine/TransientCoefficients.cpp,
requires it to meet the targets and to fit the table as closely as a fresh fit does (its
cost no more than 1 % above the fresh one's; --quick skips the fresh fit).
"""
import os
import re
import sys

# One BLAS thread: a threaded reduction sums in an order that varies from run to run.
for _name in ('OPENBLAS_NUM_THREADS', 'OMP_NUM_THREADS', 'MKL_NUM_THREADS'):
    os.environ.setdefault(_name, '1')

import numpy as np  # noqa: E402
from scipy.optimize import least_squares  # noqa: E402

TABLE_RATE = 48000.0
FREQS = np.array([10, 20, 30, 50, 100, 200, 300, 500, 1000, 2000, 5000, 20000.0])
TILTS = np.array([0.25, 0.5, 0.75, 1.0, 1.25])  # Transient Tilt -6, -3, 0, +3, +6 dB
MAG_DB = np.array([
    [-5.3, -6.8, -9.3, -14.8, -25.2], [0.4, -1.1, -3.7, -9.2, -17.6],
    [2.6, 1.1, -1.6, -7.1, -13.5], [4.3, 2.6, -0.1, -5.2, -8.7],
    [4.9, 3.2, 0.6, -3.2, -2.7], [4.2, 2.6, 0.5, -0.4, 2.5],
    [2.9, 1.4, 0.3, 1.3, 4.9], [0.1, -0.8, -0.1, 2.9, 6.9],
    [-5.6, -4.0, -0.3, 3.9, 8.1], [-10.9, -5.5, -0.3, 4.2, 8.4],
    [-14.2, -6.0, -0.3, 4.3, 8.5], [-15.1, -6.1, -0.3, 4.3, 8.5]])
PHASE_DEG = np.array([
    [86, 85, 86, 88, 237], [62, 62, 62, 68, 193], [46, 46, 47, 56, 165],
    [26, 27, 30, 45, 134], [2, 5, 14, 40, 101], [-21, -13, 4, 37, 74],
    [-35, -22, 1, 33, 58], [-51, -30, -1, 24, 40], [-60, -26, 0, 14, 22],
    [-49, -15, 0, 7, 11], [-25, -6, 0, 3, 4], [-2, -1, 0, 0, 0.0]])
FIRST_SAMPLE = np.array([0.203, 0.513, 0.968, 1.621, 2.607])

DEGREE = 3
# Working units: the low section in units of 2 pi 20 rad/s, the tilt section in 2 pi 500.
W_LOW = 2 * np.pi * 20
W_TILT = 2 * np.pi * 500
# Smallest allowed denominator coefficients (working units) anywhere in the tilt range.
MIN_DAMPING = np.array([0.05, 0.002, 0.05, 0.002])

U_TABLE = 2 * TILTS - 1.5
K48 = 2 * TABLE_RATE
S_TABLE = 1j * K48 * np.tan(np.pi * FREQS / TABLE_RATE)  # where bilinear puts the table


def response(c, s):
    """c = (a1, p1, p0, b2, b1, b0, q1, q0) in working units; s in rad/s."""
    a1, p1, p0, b2, b1, b0, q1, q0 = c
    sl, st = s / W_LOW, s / W_TILT
    return ((sl * sl + a1 * sl) / (sl * sl + p1 * sl + p0)
            * (b2 * st * st + b1 * st + b0) / (st * st + q1 * st + q0))


def column_residuals(c, j):
    h = response(c, S_TABLE)
    mag = (20 * np.log10(np.abs(h)) - MAG_DB[:, j]) / 0.1
    phase = np.angle(h * np.exp(-1j * np.deg2rad(PHASE_DEG[:, j])), deg=True) / 1.0
    first = (response(c, K48).real - FIRST_SAMPLE[j]) / FIRST_SAMPLE[j] / 0.01
    return np.concatenate([mag, phase, [first]])


def fit_column(j, rng, trials=300):
    best = None
    for _ in range(trials):
        fl = 10 ** rng.uniform(-0.7, 0.5, 2)
        ft = 10 ** rng.uniform(-0.6, 0.6, 2)
        c0 = np.array([rng.uniform(-1, 1) * 10 ** rng.uniform(-1, 0.5), fl.sum(), fl.prod(),
                       10 ** rng.uniform(-1, 0.5), rng.uniform(-2, 2), rng.uniform(-1, 1),
                       ft.sum(), ft.prod()])
        try:
            sol = least_squares(column_residuals, c0, args=(j,), method='lm', max_nfev=3000)
        except (ValueError, np.linalg.LinAlgError):
            continue
        if min(sol.x[[1, 2, 6, 7]]) <= 0:
            continue
        if best is None or sol.cost < best.cost:
            best = sol
    return best.x


def canonical(c):
    """Same response, with the two lowest poles and the lowest zero in the low section."""
    a1, p1, p0, b2, b1, b0, q1, q0 = c
    zeros = np.concatenate([[-a1 * W_LOW + 0j], np.roots([b2, b1, b0]) * W_TILT])
    poles = np.concatenate([np.roots([1, p1, p0]) * W_LOW, np.roots([1, q1, q0]) * W_TILT])
    zeros = zeros[np.argsort(np.abs(zeros))]
    poles = poles[np.argsort(np.abs(poles))]
    dl = np.poly(poles[:2]).real
    nt = b2 * np.poly(zeros[1:]).real
    dt = np.poly(poles[2:]).real
    return np.array([-zeros[0].real / W_LOW, dl[1] / W_LOW, dl[2] / W_LOW ** 2,
                     nt[0], nt[1] / W_TILT, nt[2] / W_TILT ** 2, dt[1] / W_TILT,
                     dt[2] / W_TILT ** 2])


def coefficients(theta, u):
    return np.vander(np.atleast_1d(u), DEGREE + 1, increasing=True) @ theta.reshape(DEGREE + 1, 8)


U_GRID = np.linspace(-1, 1, 201)


def joint_residuals(theta):
    c = coefficients(theta, U_TABLE)
    parts = [column_residuals(c[j], j) for j in range(len(TILTS))]
    damping = coefficients(theta, U_GRID)[:, [1, 2, 6, 7]]
    parts.append((np.maximum(0, MIN_DAMPING - damping) / 0.001).ravel())
    return np.concatenate(parts)


def digital_response(c, f, rate):
    return response(c, 1j * 2 * rate * np.tan(np.pi * f / rate))


def report(theta):
    c = coefficients(theta, U_TABLE)
    worst_mag = worst_phase = worst_first = 0
    for j in range(len(TILTS)):
        r = column_residuals(c[j], j)
        worst_mag = max(worst_mag, np.abs(r[:12]).max() * 0.1)
        worst_phase = max(worst_phase, np.abs(r[12:24]).max())
        worst_first = max(worst_first, abs(r[24]) * 0.01)
    print(f'table: worst {worst_mag:.3f} dB, {worst_phase:.2f} deg; first sample {worst_first:.2%}')
    f = np.geomspace(20, 20000, 200)
    worst_rate = 0
    for u in np.linspace(-1, 1, 41):
        cu = coefficients(theta, u)[0]
        ref = np.abs(digital_response(cu, f, 48000))
        for rate in (44100, 96000):
            worst_rate = max(worst_rate, np.abs(20 * np.log10(np.abs(digital_response(cu, f, rate)) / ref)).max())
    print(f'rate independence 44.1/96 vs 48 kHz, 20 Hz..20 kHz: worst {worst_rate:.3f} dB')
    damping = coefficients(theta, U_GRID)[:, [1, 2, 6, 7]]
    print('smallest denominator coefficients over the tilt range:', damping.min(axis=0))
    return worst_mag < 0.3 and worst_phase < 3 and worst_first < 0.03 and worst_rate < 0.1 \
        and (damping > 0).all()


def analog_table(theta):
    """Per section, per coefficient (n2, n1, n0, d2, d1, d0 in rad/s), per power of u."""
    th = theta.reshape(DEGREE + 1, 8).T
    zero = np.zeros(DEGREE + 1)
    one = np.eye(1, DEGREE + 1)[0]
    low = [one, th[0] * W_LOW, zero, one, th[1] * W_LOW, th[2] * W_LOW ** 2]
    tilt = [th[3], th[4] * W_TILT, th[5] * W_TILT ** 2, one, th[6] * W_TILT, th[7] * W_TILT ** 2]
    return [low, tilt]


def write_sources(root, theta):
    header = f'''#pragma once

// Generated by tools/fit_transient.py; edit the script and run it again rather than this file.

namespace quenfold::transientcoef
{{
/** Second-order analogue sections of the transient network, in cascade. */
constexpr int kSections = 2;

/** Degree of the polynomials in the tilt variable u. */
constexpr int kDegree = {DEGREE};

/** Coefficients of the analogue sections (n2 s^2 + n1 s + n0) / (d2 s^2 + d1 s + d0), s in
    rad/s, in the order n2, n1, n0, d2, d1, d0; each is the polynomial
    sum over k of kAnalog[section][coefficient][k] * u^k, u = 2 * tilt - 1.5 in [-1, 1]. */
extern const double kAnalog[kSections][6][kDegree + 1];
}} // namespace quenfold::transientcoef
'''
    rows = []
    for section in analog_table(theta):
        lines = []
        for coef in section:
            lines.append('        { ' + ', '.join(f'{v:.17g}' for v in coef) + ' },')
        rows.append('    {\n' + '\n'.join(lines) + '\n    },')
    source = f'''// Generated by tools/fit_transient.py; edit the script and run it again rather than this file.

#include "TransientCoefficients.h"

namespace quenfold::transientcoef
{{
const double kAnalog[kSections][6][kDegree + 1] = {{
{chr(10).join(rows)}
}};
}} // namespace quenfold::transientcoef
'''
    with open(os.path.join(root, 'engine', 'TransientCoefficients.h'), 'w') as f:
        f.write(header)
    with open(os.path.join(root, 'engine', 'TransientCoefficients.cpp'), 'w') as f:
        f.write(source)


def fit():
    rng = np.random.default_rng(7)
    columns = np.array([canonical(fit_column(j, rng)) for j in range(len(TILTS))])
    vander = np.vander(U_TABLE, DEGREE + 1, increasing=True)
    theta0 = np.linalg.lstsq(vander, columns, rcond=None)[0].ravel()
    return least_squares(joint_residuals, theta0, method='trf', max_nfev=20000, x_scale='jac').x


def read_committed(root):
    """The fit parameters behind the committed engine/TransientCoefficients.cpp."""
    with open(os.path.join(root, 'engine', 'TransientCoefficients.cpp')) as f:
        text = f.read()
    body = text[text.index('= {'):]
    numbers = [float(v) for v in re.findall(r'-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?', body)]
    low, tilt = np.array(numbers).reshape(2, 6, DEGREE + 1)
    th = np.array([low[1] / W_LOW, low[4] / W_LOW, low[5] / W_LOW ** 2, tilt[0],
                   tilt[1] / W_TILT, tilt[2] / W_TILT ** 2, tilt[4] / W_TILT, tilt[5] / W_TILT ** 2])
    theta = th.T.ravel()
    # The reading must give back exactly the table the file holds.
    if not all(np.allclose(np.array(a), b, rtol=1e-15, atol=0)
               for a, b in zip(analog_table(theta), (low, tilt))):
        sys.exit('engine/TransientCoefficients.cpp does not have the layout this script writes')
    return theta


def cost(theta):
    return 0.5 * float(np.sum(joint_residuals(theta) ** 2))


def check(root, quick):
    theta = read_committed(root)
    print('committed coefficients:')
    if not report(theta):
        sys.exit('the committed coefficients miss the targets')
    if quick:
        return
    print('fresh fit:')
    fresh = fit()
    report(fresh)
    committed_cost, fresh_cost = cost(theta), cost(fresh)
    print(f'cost: committed {committed_cost:.6g}, fresh {fresh_cost:.6g}')
    if committed_cost > fresh_cost * 1.01:
        sys.exit('a fresh fit matches the table better than the committed coefficients')


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if '--check' in sys.argv:
        check(root, '--quick' in sys.argv)
        print('committed coefficients pass')
        return
    theta = fit()
    if not report(theta):
        sys.exit('fit misses its targets; coefficients not written')
    write_sources(root, theta)
    print('wrote engine/TransientCoefficients.h and engine/TransientCoefficients.cpp')


if __name__ == '__main__':
    main()
