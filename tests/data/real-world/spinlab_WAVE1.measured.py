#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Reference measurements of spinlab_WAVE1.CSV, written independently of the C++ code from the
# definitions in wavedata/measure.h, with numpy: exact percentiles from the sorted samples
# (nearest rank) where the program uses a histogram, band exits found with numpy where the
# program runs one state machine. Run: python3 spinlab_WAVE1.measured.py > spinlab_WAVE1.measured.json
import json
import math
import pathlib

import numpy as np

here = pathlib.Path(__file__).resolve().parent
rows = np.loadtxt(here / "spinlab_WAVE1.CSV", delimiter=",", skiprows=11)
# Head: "Time interval 8000.00uS" is 8 ms per sample; samples in mV with the 10X already in.
t = rows[:, 0] * 8e-3  # s
y = rows[:, 1] * 1e-3  # V

lo, hi = y.min(), y.max()
pp = hi - lo
mid = lo + pp / 2
upper, lower = mid + 0.05 * pp, mid - 0.05 * pp

# Side after each sample: +1 above the band, -1 below, carried forward inside it.
side = np.where(y > upper, 1, np.where(y < lower, -1, 0))
known = np.flatnonzero(side)
carried = side[known]
changes = known[1:][carried[1:] != carried[:-1]]  # first sample on the new side

def mid_pass(i, rising):
    # The last pair (j, j+1) before sample i that passes the mid level in this direction.
    j = np.arange(i)
    ok = (y[j] <= mid) & (y[j + 1] > mid) if rising else (y[j] >= mid) & (y[j + 1] < mid)
    j = j[ok][-1]
    return j, t[j] + (mid - y[j]) / (y[j + 1] - y[j]) * (t[j + 1] - t[j])

crossings = []
for i in changes:
    rising = bool(side[i] > 0)
    j, x = mid_pass(i, rising)
    crossings.append((x, j, j + 1, rising))

rises = [c[0] for c in crossings if c[3]]
falls = [c[0] for c in crossings if not c[3]]
span = sum(d[-1] - d[0] for d in (rises, falls) if len(d) >= 2)
count = sum(len(d) - 1 for d in (rises, falls) if len(d) >= 2)
period = span / count if count else None

high = whole = 0.0
for k in range(len(crossings) - 2):
    if crossings[k][3]:
        high += crossings[k + 1][0] - crossings[k][0]
        whole += crossings[k + 2][0] - crossings[k][0]

s = np.sort(y)
n = len(s)
p5 = s[max(1, math.ceil(0.05 * n)) - 1]
p95 = s[max(1, math.ceil(0.95 * n)) - 1]
l10, l90 = p5 + 0.1 * (p95 - p5), p5 + 0.9 * (p95 - p5)

def edge_time(rising):
    times = []
    for k, (x, before, after, r) in enumerate(crossings):
        if r != rising:
            continue
        first = crossings[k - 1][2] if k > 0 else 0
        last = crossings[k + 1][1] if k + 1 < len(crossings) else n - 1
        a, b = (l10, l90) if rising else (l90, l10)
        back = np.arange(before, first - 1, -1)
        hit = back[(y[back] <= a) if rising else (y[back] >= a)]
        fwd = np.arange(after, last + 1)
        end = fwd[(y[fwd] >= b) if rising else (y[fwd] <= b)]
        if len(hit) == 0 or len(end) == 0:
            continue
        j, e = hit[0], end[0]
        ts = t[j] + (a - y[j]) / (y[j + 1] - y[j]) * (t[j + 1] - t[j])
        te = t[e - 1] + (b - y[e - 1]) / (y[e] - y[e - 1]) * (t[e] - t[e - 1])
        times.append(te - ts)
    return float(np.mean(times)) if times else None

print(json.dumps({
    "samples": int(n),
    "min": float(lo), "max": float(hi), "peakToPeak": float(pp),
    "mean": float(y.mean()), "rms": float(np.sqrt(np.mean(y * y))), "acRms": float(y.std()),
    "frequency": 1 / period if period else None, "period": period,
    "dutyCycle": high / whole if whole > 0 else None,
    "riseTime": edge_time(True), "fallTime": edge_time(False),
    "crossings": len(crossings),
}, indent=2))
