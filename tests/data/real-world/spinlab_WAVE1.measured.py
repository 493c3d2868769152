#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Reference measurements of spinlab_WAVE1.CSV, written independently of the C++ code from the
# definitions in wavedata/measure.h (IEEE Std 181's histogram mode method), with numpy: the
# class sums are exact sums of the samples, band exits are found with array operations where
# the program runs one pass. Run: python3 spinlab_WAVE1.measured.py > spinlab_WAVE1.measured.json
import json
import math
import pathlib

import numpy as np

here = pathlib.Path(__file__).resolve().parent
rows = np.loadtxt(here / "spinlab_WAVE1.CSV", delimiter=",", skiprows=11)
# Head: "Time interval 8000.00uS" is 8 ms per sample; samples in mV with the 10X already in.
t = rows[:, 0] * 8e-3  # s
y = rows[:, 1] * 1e-3  # V
n = len(y)
lo, hi = y.min(), y.max()
pp = hi - lo

# State levels: 4096 classes over [lo, hi], two-means split, the densest 9 classes per part.
C = 4096
width = pp / C
cls = np.clip(np.floor((y - lo) / width), 0, C - 1).astype(int)
count = np.bincount(cls, minlength=C)
total = np.bincount(cls, weights=y, minlength=C)


def split(v):  # first class whose centre is at or above v
    return int(min(max(math.ceil((v - lo) / width - 0.5), 1), C - 1))


def mean(a, b):
    return total[a:b].sum() / count[a:b].sum()


s = split(y.mean())
for _ in range(100):
    low_mean, high_mean = mean(0, s), mean(s, C)
    nxt = split((low_mean + high_mean) / 2)
    if nxt == s:
        break
    s = nxt
third = (high_mean - low_mean) / 3
middle = count[split(low_mean + third):split(high_mean - third)].sum()
distinct = 10 * middle < n


def mode(a, b):
    windows = [count[i:i + 9].sum() for i in range(a, b - 8)]
    i = a + int(np.argmax(windows))  # the first of the densest
    return mean(i, i + 9)


top, base = (mode(s, C), mode(0, s)) if distinct else (hi, lo)
amp = top - base
mid, upper, lower = base + amp / 2, base + 0.6 * amp, base + 0.4 * amp
l10, l90 = base + 0.1 * amp, base + 0.9 * amp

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

rises = np.array([c[0] for c in crossings if c[3]])
falls = np.array([c[0] for c in crossings if not c[3]])
periods = np.diff(rises if len(rises) >= len(falls) else falls)
period = float(periods.mean())
positive = [b[0] - a[0] for a, b in zip(crossings, crossings[1:]) if a[3]]
negative = [b[0] - a[0] for a, b in zip(crossings, crossings[1:]) if not a[3]]

edges = {True: [], False: []}
over, pre = [], []
for k, (x, before, after, rising) in enumerate(crossings):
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
    d = te - ts
    edges[rising].append(d)
    post = [i for i in range(after, last + 1) if i == after or t[i] <= x + 3 * d]
    ahead = [i for i in range(first, before + 1) if i == before or t[i] >= x - 3 * d]
    if rising:
        over.append(max(0.0, (y[post].max() - top) / amp))
        pre.append(max(0.0, (base - y[ahead].min()) / amp))
    else:
        over.append(max(0.0, (base - y[post].min()) / amp))
        pre.append(max(0.0, (y[ahead].max() - top) / amp))

print(json.dumps({
    "samples": int(n),
    "min": float(lo), "max": float(hi), "peakToPeak": float(pp),
    "mean": float(y.mean()), "rms": float(np.sqrt(np.mean(y * y))), "acRms": float(y.std()),
    "top": float(top), "base": float(base), "amplitude": float(amp),
    "frequency": 1 / period, "period": period,
    "positiveWidth": float(np.mean(positive)), "negativeWidth": float(np.mean(negative)),
    "dutyCycle": float(np.mean(positive)) / period,
    "riseTime": float(np.mean(edges[True])), "fallTime": float(np.mean(edges[False])),
    "overshoot": float(np.mean(over)), "preshoot": float(np.mean(pre)),
    "periodCount": len(periods), "periodMin": float(periods.min()),
    "periodMax": float(periods.max()), "periodStdDev": float(periods.std(ddof=1)),
    "crossings": len(crossings),
}, indent=2))
