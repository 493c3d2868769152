// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavedata/spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <span>
#include <utility>

#include "platform.h"
#include "wavedata/sample_export.h"

namespace wavedata {

namespace {

// Cosine-sum windows w[n] = sum over m of (-1)^m a[m] cos(2 pi m n / N), in the periodic
// form whose mean is exactly a[0]. The flat-top is the common five-term one (as in Matlab's
// flattopwin), amplitude-true to about 0.01 dB anywhere between two bins.
struct WindowShape
{
    std::array<double, 5> a{};
    int terms = 1;
};

WindowShape shapeOf(SpectrumWindow window)
{
    switch (window) {
    case SpectrumWindow::Hann:
        return {{0.5, 0.5}, 2};
    case SpectrumWindow::FlatTop:
        return {{0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368}, 5};
    case SpectrumWindow::Rectangle:
        break;
    }
    return {{1.0}, 1};
}

double sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// FFTW's planner is not thread-safe, its execution of a made plan is. A plan lives as long
// as someone uses it, so dropping it from the cache never pulls it from under a caller.
std::mutex plannerMutex;

struct PlanDeleter
{
    void operator()(fftw_plan_s* plan) const
    {
        const std::lock_guard lock(plannerMutex);
        fftw_destroy_plan(plan);
    }
};
using SharedPlan = std::shared_ptr<fftw_plan_s>;

struct FftwFree
{
    void operator()(void* p) const { fftw_free(p); }
};
using RealBuffer = std::unique_ptr<double[], FftwFree>;

RealBuffer realBuffer(std::size_t n)
{
    auto* p = static_cast<double*>(fftw_malloc(sizeof(double) * n));
    if (!p)
        throw std::bad_alloc();
    // Fresh pages by the thousand cost more than the samples written into them.
    detail::adviseHugePages(p, sizeof(double) * n);
    return RealBuffer(p);
}

// A few lengths are enough: a window that pans keeps one, a zoom makes a new one.
constexpr std::size_t keptPlans = 8;

// Buffers from fftw_malloc share the alignment that a plan made on any of them assumes, so
// one plan (in place) serves every call of its length. An even length is transformed as
// complex numbers of half the length, the even samples their real and the odd ones their
// imaginary parts: FFTW's planner takes longer over the twiddles of a real transform than
// the transform itself runs (23 ms against 8 at 1e6), over a complex one a fraction of it.
SharedPlan planFor(std::size_t n, double* in)
{
    static std::list<std::pair<std::size_t, SharedPlan>> plans;
    // Destroyed after the lock is given back: its deleter takes the lock itself.
    std::list<std::pair<std::size_t, SharedPlan>> dropped;
    const std::lock_guard lock(plannerMutex);
    for (auto it = plans.begin(); it != plans.end(); ++it) {
        if (it->first == n) {
            plans.splice(plans.begin(), plans, it);
            return it->second;
        }
    }
    // Estimated, not measured: measuring costs more than a transform of the record saves.
    auto* out = reinterpret_cast<fftw_complex*>(in);
    fftw_plan plan = n % 2 == 0 ? fftw_plan_dft_1d(static_cast<int>(n / 2), out, out, FFTW_FORWARD,
                                                   FFTW_ESTIMATE)
                                : fftw_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_ESTIMATE);
    if (!plan)
        throw std::bad_alloc();
    SharedPlan shared(plan, PlanDeleter{});
    plans.emplace_front(n, shared);
    if (plans.size() > keptPlans)
        dropped.splice(dropped.begin(), plans, std::prev(plans.end()));
    return shared;
}

// Calls f(i, cos(2 pi i / n), sin(2 pi i / n)) for i from `from` to `to` - 1. The angle turns
// by one step at a time, a complex rotation instead of a cosine call an i, from an exact
// start every block so that rounding can't build up.
template <class F> void forEachTurn(std::size_t n, std::size_t from, std::size_t to, F f)
{
    const double step = 2.0 * std::numbers::pi / static_cast<double>(n);
    const double turnCos = std::cos(step);
    const double turnSin = std::sin(step);
    constexpr std::size_t block = 256;
    for (std::size_t start = from; start < to; start += block) {
        double c = std::cos(step * static_cast<double>(start));
        double s = std::sin(step * static_cast<double>(start));
        const std::size_t end = std::min(to, start + block);
        for (std::size_t i = start; i < end; ++i) {
            f(i, c, s);
            const double turned = c * turnCos - s * turnSin;
            s = s * turnCos + c * turnSin;
            c = turned;
        }
    }
}

// Calls f(i, w[i]) for the window's weights, i from 0 to n - 1.
template <class F> void forEachWeight(std::size_t n, SpectrumWindow window, F f)
{
    const WindowShape shape = shapeOf(window);
    forEachTurn(n, 0, n, [&shape, &f](std::size_t i, double c, double) {
        // cos(m t) by the Chebyshev recurrence from cos(t).
        double previous = 1.0;
        double current = c;
        double sum = shape.a[0];
        for (int m = 1; m < shape.terms; ++m) {
            sum += (m % 2 ? -1.0 : 1.0) * shape.a[static_cast<std::size_t>(m)] * current;
            const double next = 2.0 * c * current - previous;
            previous = current;
            current = next;
        }
        f(i, sum);
    });
}

// The real transform's first and middle bin, both real numbers.
struct EndBins
{
    double first = 0.0;
    double middle = 0.0;
};

// The squared magnitudes of the real transform's bins 0 to n / 2, from the complex transform
// z of half the length (see planFor): with M = n / 2 and W = exp(-2 pi i / n), the even
// samples' transform is E_k = (Z_k + conj Z_(M-k)) / 2, the odd ones' O_k = (Z_k -
// conj Z_(M-k)) / 2i, and then X_k = E_k + W^k O_k, X_(M-k) = conj(E_k - W^k O_k).
EndBins untangle(const fftw_complex* z, std::size_t n, double* power)
{
    const std::size_t m = n / 2;
    const EndBins ends{z[0][0] + z[0][1], z[0][0] - z[0][1]};
    power[0] = ends.first * ends.first;
    power[m] = ends.middle * ends.middle;
    forEachTurn(n, 1, m / 2 + 1, [z, m, power](std::size_t k, double c, double s) {
        const std::size_t j = m - k;
        const double evenRe = 0.5 * (z[k][0] + z[j][0]);
        const double evenIm = 0.5 * (z[k][1] - z[j][1]);
        const double oddRe = 0.5 * (z[k][1] + z[j][1]);
        const double oddIm = -0.5 * (z[k][0] - z[j][0]);
        // W^k O_k with W^k = c - i s.
        const double turnedRe = c * oddRe + s * oddIm;
        const double turnedIm = c * oddIm - s * oddRe;
        power[k] =
            (evenRe + turnedRe) * (evenRe + turnedRe) + (evenIm + turnedIm) * (evenIm + turnedIm);
        power[j] =
            (evenRe - turnedRe) * (evenRe - turnedRe) + (evenIm - turnedIm) * (evenIm - turnedIm);
    });
    return ends;
}

// The squared magnitudes of bins 0 to n / 2 of the windowed samples in `in`, transformed in
// place by `plan` (from planFor).
EndBins transform(fftw_plan plan, std::size_t n, double* in, double* power)
{
    auto* out = reinterpret_cast<fftw_complex*>(in);
    if (n % 2 == 0) {
        fftw_execute_dft(plan, out, out);
        return untangle(out, n, power);
    }
    fftw_execute_dft_r2c(plan, in, out);
    for (std::size_t k = 0; k <= n / 2; ++k)
        power[k] = out[k][0] * out[k][0] + out[k][1] * out[k][1];
    return {out[0][0], 0.0};
}

double toDb(double rms)
{
    if (!(rms > 0.0))
        return spectrumFloor;
    return std::max(20.0 * std::log10(rms), spectrumFloor);
}

// Offset of a tone from bin b, from the magnitudes of its neighbours a (below) and c (above).
// Hann and Rechteck have closed forms; the flat-top is solved on its response.
double peakOffset(SpectrumWindow window, double a, double b, double c)
{
    if (!(b > 0.0))
        return 0.0;
    const bool above = c >= a;
    const double alpha = (above ? c : a) / b;
    double offset = 0.0;
    switch (window) {
    case SpectrumWindow::Rectangle:
        offset = alpha / (1.0 + alpha);
        break;
    case SpectrumWindow::Hann:
        offset = (2.0 * alpha - 1.0) / (alpha + 1.0);
        break;
    case SpectrumWindow::FlatTop: {
        // c |W(1 + d)| - a |W(1 - d)| falls with d inside the wide main lobe.
        double lo = -0.5;
        double hi = 0.5;
        for (int i = 0; i < 60; ++i) {
            const double mid = 0.5 * (lo + hi);
            const double h = c * std::abs(WindowResponse(window, 1.0 + mid)) -
                             a * std::abs(WindowResponse(window, 1.0 - mid));
            (h > 0.0 ? lo : hi) = mid;
        }
        return 0.5 * (lo + hi);
    }
    }
    return std::clamp(above ? offset : -offset, -0.5, 0.5);
}

double magnitudeOf(double level)
{
    return level <= spectrumFloor ? 0.0 : std::pow(10.0, level / 20.0);
}

// Index of the first largest level in [from, to); `to` if the range is empty.
std::size_t strongest(const std::vector<double>& levels, std::size_t from, std::size_t to)
{
    return static_cast<std::size_t>(
        std::max_element(levels.begin() + static_cast<std::ptrdiff_t>(from),
                         levels.begin() + static_cast<std::ptrdiff_t>(to)) -
        levels.begin());
}

// How far a peak's bin must stand above the median of the levels (see Spectrum::hasPeak).
double peakMarginDb(std::size_t bins)
{
    constexpr double chances = 1000.0;
    constexpr double leastDb = 10.0;
    const double ratio = std::log2(chances * static_cast<double>(bins));
    return std::max(leastDb, 10.0 * std::log10(ratio));
}

// The complex bins [from, to] of the real transform of n points, from what transform() left in
// its buffer: for an even length the half-length complex transform (see untangle).
std::vector<std::complex<double>> complexBins(const double* buffer, std::size_t n, std::size_t from,
                                              std::size_t to)
{
    using Complex = std::complex<double>;
    const auto* out = reinterpret_cast<const Complex*>(buffer);
    std::vector<Complex> bins;
    bins.reserve(to - from + 1);
    const std::size_t m = n / 2;
    for (std::size_t k = from; k <= to; ++k) {
        if (n % 2 != 0) {
            bins.push_back(out[k]);
            continue;
        }
        const Complex z = out[k % m];
        const Complex mirror = std::conj(out[(m - k % m) % m]);
        const Complex even = 0.5 * (z + mirror);
        const Complex odd = Complex(0.0, -0.5) * (z - mirror);
        const double angle =
            -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        bins.push_back(even + std::polar(1.0, angle) * odd);
    }
    return bins;
}

// The transform of n rectangle weights at `offset` bins, sum of exp(-2 pi i offset j / n) over
// j: the Dirichlet kernel, n-periodic, so that a tone's image beyond half the sampling rate
// comes with it.
std::complex<double> dirichlet(std::size_t n, double offset)
{
    const double length = static_cast<double>(n);
    const double nu = offset - length * std::round(offset / length);
    const double below = std::sin(std::numbers::pi * nu / length);
    const double ratio =
        std::abs(below) < 1e-300 ? length : std::sin(std::numbers::pi * nu) / below;
    return std::polar(ratio, -std::numbers::pi * nu * (length - 1.0) / length);
}

// The window's exact transform at `offset` bins, complex: each cosine term is a rectangle
// shifted m bins either way.
std::complex<double> windowTransform(const WindowShape& shape, std::size_t n, double offset)
{
    std::complex<double> sum = shape.a[0] * dirichlet(n, offset);
    for (int m = 1; m < shape.terms; ++m)
        sum += (m % 2 ? -0.5 : 0.5) * shape.a[static_cast<std::size_t>(m)] *
               (dirichlet(n, offset - m) + dirichlet(n, offset + m));
    return sum;
}

// Near 0 Hz and half the sampling rate a tone's bins hold its mirror image too: a cos(2 pi f j /
// n) + b sin(...) gives X_k = (a - i b) / 2 D(k - f) + (a + i b) / 2 D(k + f), D the window's
// transform, linear in a and b for each f. Least squares over the edge's bins for a and b (and
// the mean, at 0 Hz), a search over f.
struct EdgeTone
{
    double frequency = 0.0; // bins
    double level = spectrumFloor;
    double residual = 0.0;
    double toneEnergy = 0.0; // of the fitted tone over the bins
    double dataEnergy = 0.0;
    bool atLimit = false;
};

struct EdgeFit
{
    const WindowShape& shape;
    std::size_t n;
    std::size_t from; // first bin of `bins`
    std::span<const std::complex<double>> bins;
    bool withMean;

    struct Solution
    {
        double residual;
        double cosine; // a
        double sine;   // b
        double toneEnergy;
    };

    // Columns that add nothing new (the sine's at exactly half the sampling rate, the cosine's
    // as f nears 0 beside the mean) are dropped: their coefficient is 0.
    Solution solve(double f) const
    {
        const std::size_t count = bins.size();
        constexpr int maxColumns = 3;
        std::array<std::vector<double>, maxColumns> q;
        std::array<double, maxColumns * maxColumns> r{};
        std::array<bool, maxColumns> kept{};
        std::array<double, maxColumns> projection{};
        const int first = withMean ? 0 : 1;
        for (int j = first; j < maxColumns; ++j) {
            std::vector<double>& column = q[static_cast<std::size_t>(j)];
            column.resize(2 * count);
            for (std::size_t i = 0; i < count; ++i) {
                const double k = static_cast<double>(from + i);
                std::complex<double> value;
                if (j == 0) {
                    value = windowTransform(shape, n, k);
                } else {
                    const auto lower = windowTransform(shape, n, k - f);
                    const auto upper = windowTransform(shape, n, k + f);
                    value = j == 1 ? 0.5 * (lower + upper)
                                   : std::complex<double>(0.0, -0.5) * (lower - upper);
                }
                column[2 * i] = value.real();
                column[2 * i + 1] = value.imag();
            }
            double norm = 0.0;
            for (const double x : column)
                norm += x * x;
            for (int l = first; l < j; ++l) {
                if (!kept[static_cast<std::size_t>(l)])
                    continue;
                const std::vector<double>& basis = q[static_cast<std::size_t>(l)];
                double dot = 0.0;
                for (std::size_t i = 0; i < column.size(); ++i)
                    dot += basis[i] * column[i];
                r[static_cast<std::size_t>(l * maxColumns + j)] = dot;
                for (std::size_t i = 0; i < column.size(); ++i)
                    column[i] -= dot * basis[i];
            }
            double rest = 0.0;
            for (const double x : column)
                rest += x * x;
            if (!(rest > 1e-20 * norm) || !(rest > 0.0))
                continue;
            const double length = std::sqrt(rest);
            for (double& x : column)
                x /= length;
            r[static_cast<std::size_t>(j * maxColumns + j)] = length;
            kept[static_cast<std::size_t>(j)] = true;
        }
        double energy = 0.0;
        for (const auto& bin : bins)
            energy += std::norm(bin);
        double explained = 0.0;
        for (int j = first; j < maxColumns; ++j) {
            if (!kept[static_cast<std::size_t>(j)])
                continue;
            const std::vector<double>& basis = q[static_cast<std::size_t>(j)];
            double dot = 0.0;
            for (std::size_t i = 0; i < count; ++i)
                dot += basis[2 * i] * bins[i].real() + basis[2 * i + 1] * bins[i].imag();
            projection[static_cast<std::size_t>(j)] = dot;
            explained += dot * dot;
        }
        std::array<double, maxColumns> p{};
        for (int j = maxColumns - 1; j >= first; --j) {
            if (!kept[static_cast<std::size_t>(j)])
                continue;
            double sum = projection[static_cast<std::size_t>(j)];
            for (int l = j + 1; l < maxColumns; ++l)
                sum -= r[static_cast<std::size_t>(j * maxColumns + l)] *
                       p[static_cast<std::size_t>(l)];
            p[static_cast<std::size_t>(j)] = sum / r[static_cast<std::size_t>(j * maxColumns + j)];
        }
        // The tone's share: its own columns' projection, past the mean's.
        double toneEnergy = 0.0;
        for (int j = 1; j < maxColumns; ++j)
            toneEnergy +=
                projection[static_cast<std::size_t>(j)] * projection[static_cast<std::size_t>(j)];
        return {std::max(energy - explained, 0.0), p[1], p[2], toneEnergy};
    }
};

// The tone between `lo` and `hi` bins that fits the bins best. `hi` at half the sampling rate:
// there a cosine's phase and amplitude are one, and a tone that fits as well there as anywhere
// is read there, at the samples' RMS.
EdgeTone fitEdgeTone(const EdgeFit& fit, double lo, double hi)
{
    const auto residual = [&fit](double f) { return fit.solve(f).residual; };
    constexpr double step = 0.1;
    double best = lo;
    double bestResidual = residual(lo);
    for (double f = lo + step; f < hi + 0.5 * step; f += step) {
        const double g = std::min(f, hi);
        const double value = residual(g);
        if (value < bestResidual) {
            best = g;
            bestResidual = value;
        }
    }
    double a = std::max(lo, best - step);
    double b = std::min(hi, best + step);
    const double golden = 0.5 * (std::sqrt(5.0) - 1.0);
    double x1 = b - golden * (b - a);
    double x2 = a + golden * (b - a);
    double r1 = residual(x1);
    double r2 = residual(x2);
    for (int i = 0; i < 50; ++i) {
        if (r1 < r2) {
            b = x2;
            x2 = x1;
            r2 = r1;
            x1 = b - golden * (b - a);
            r1 = residual(x1);
        } else {
            a = x1;
            x1 = x2;
            r1 = r2;
            x2 = a + golden * (b - a);
            r2 = residual(x2);
        }
    }
    double f = r1 < r2 ? x1 : x2;
    if (std::min(r1, r2) > bestResidual)
        f = best;
    EdgeFit::Solution solution = fit.solve(f);
    const double nyquist = 0.5 * static_cast<double>(fit.n);
    EdgeTone tone;
    for (const auto& bin : fit.bins)
        tone.dataEnergy += std::norm(bin);
    const double ownScale = 1e-12 * tone.dataEnergy;
    bool atNyquist = false;
    if (hi == nyquist) {
        const EdgeFit::Solution there = fit.solve(nyquist);
        if (there.residual <= 2.0 * solution.residual + ownScale) {
            solution = there;
            f = nyquist;
            atNyquist = true;
        }
    }
    tone.frequency = f;
    tone.residual = solution.residual;
    tone.toneEnergy = solution.toneEnergy;
    // The search's own ends, but for half the sampling rate, mean the tone lies beyond them.
    constexpr double limitMargin = 0.02;
    tone.atLimit = (!atNyquist && hi - f < limitMargin) || f - lo < limitMargin;
    const double rms = atNyquist ? std::abs(solution.cosine)
                                 : std::hypot(solution.cosine, solution.sine) / std::numbers::sqrt2;
    tone.level = toDb(rms);
    return tone;
}

// The complex bins near both ends, for fitEdgeTone; empty for an averaged spectrum, whose
// segments' phases differ.
struct EdgeBins
{
    std::size_t n = 0;
    std::vector<std::complex<double>> low; // from bin 0
    std::size_t highFrom = 0;
    std::vector<std::complex<double>> high; // to the last bin
};

// A tone's image lies within its main lobe, and so changes its bins, up to this many bins
// from either end; a bin further off both.
std::size_t edgeZone(const WindowShape& shape)
{
    return static_cast<std::size_t>(shape.terms) + 1;
}

EdgeBins edgeBinsOf(const double* buffer, std::size_t n, SpectrumWindow window)
{
    const WindowShape shape = shapeOf(window);
    const std::size_t last = n / 2;
    // The zone and the lobe of a tone at its inner end.
    const std::size_t reach = std::min(last, 2 * edgeZone(shape) + 1);
    EdgeBins edges;
    edges.n = n;
    edges.low = complexBins(buffer, n, 0, reach);
    edges.highFrom = last - reach;
    edges.high = complexBins(buffer, n, edges.highFrom, last);
    return edges;
}

struct PeakCandidate
{
    std::size_t bin = 0;
    double frequency = 0.0; // bins
    double level = 0.0;
};

// `evenLength`: the last bin is half the sampling rate, its own mirror; else the bin beyond
// the last one mirrors the last one. `edges` (if any) for tones near either end.
void findPeak(Spectrum& spectrum, bool evenLength, const EdgeBins* edges)
{
    const std::vector<double>& levels = spectrum.levels;
    const WindowShape shape = shapeOf(spectrum.window);
    // The mean leaks into as many bins as the window has terms, less one; a tone there is
    // not told apart from it by levels alone.
    const std::size_t first = static_cast<std::size_t>(shape.terms);
    const std::size_t count = levels.size();
    if (first >= count)
        return;
    // The strongest local maximum: the strongest bin, unless it is the first one still on
    // the slope down from the mean; then the strongest after that slope's end. One search
    // for the largest, not a test of each bin's neighbours, whose branches noise makes
    // unforeseeable.
    std::size_t best = strongest(levels, first, count);
    // Half the sampling rate holds a tone and its mirror image in one bin, read as the RMS of
    // the samples there; on the other bins' scale of the transform's magnitudes it is sqrt 2
    // higher.
    const double ownMirrorDb = 20.0 * std::log10(std::numbers::sqrt2);
    const auto scaled = [&levels, evenLength, count, ownMirrorDb](std::size_t k) {
        return evenLength && k + 1 == count ? levels[k] + ownMirrorDb : levels[k];
    };
    if (scaled(count - 1) > levels[best])
        best = count - 1;
    const double top = std::max(levels[best], levels[strongest(levels, 0, first)]);
    // Far below the strongest bin lies only the rounding of the transform itself.
    constexpr double roundingDepth = 200.0;
    const double lowest = top - roundingDepth;
    std::vector<double> rest(levels.begin() + static_cast<std::ptrdiff_t>(first), levels.end());
    const auto middle = rest.begin() + static_cast<std::ptrdiff_t>(rest.size() / 2);
    std::nth_element(rest.begin(), middle, rest.end());
    const double least = *middle + peakMarginDb(rest.size());
    const auto standsOut = [lowest, least](double level) {
        return level > lowest && level > spectrumFloor && level >= least;
    };
    std::optional<PeakCandidate> binned;
    bool slopeEnds = true;
    if (scaled(best) < levels[best - 1]) {
        std::size_t low = best;
        while (low + 1 < count && levels[low + 1] < levels[low])
            ++low;
        if (low + 1 == count)
            slopeEnds = false;
        else
            best = strongest(levels, low + 1, count);
    }
    if (slopeEnds && standsOut(levels[best])) {
        // A real signal's spectrum is its own mirror at half the sampling rate, so the bin
        // beyond the last is known: the one below the last for an even length, the last itself
        // for an odd one. At the low end the window's terms keep the peak off bin 0.
        const double a = magnitudeOf(levels[best - 1]);
        const double b = magnitudeOf(scaled(best));
        const double c = magnitudeOf(best + 1 < count ? scaled(best + 1)
                                     : evenLength     ? levels[best - 1]
                                                      : levels[best]);
        const double offset = peakOffset(spectrum.window, a, b, c);
        binned = PeakCandidate{
            best, static_cast<double>(best) + offset,
            levels[best] - 20.0 * std::log10(std::abs(WindowResponse(spectrum.window, offset)))};
    }
    std::optional<PeakCandidate> chosen = binned;
    if (edges && edges->n > 0) {
        const double zone = static_cast<double>(edgeZone(shape));
        const double nyquist = 0.5 * static_cast<double>(edges->n);
        // Below a quarter bin a tone is not told from the mean.
        constexpr double lowestTone = 0.25;
        struct Edge
        {
            std::size_t from;
            const std::vector<std::complex<double>>& bins;
            bool withMean;
            double lo;
            double hi;
        };
        const Edge ends[] = {{0, edges->low, true, lowestTone, std::min(zone + 0.5, nyquist)},
                             {edges->highFrom, edges->high, false,
                              std::max(nyquist - zone - 0.5, lowestTone), nyquist}};
        for (const Edge& end : ends) {
            const EdgeTone tone = fitEdgeTone(
                EdgeFit{shape, edges->n, end.from, end.bins, end.withMean}, end.lo, end.hi);
            // A tone that the fit leaves most of unexplained is not one tone alone.
            constexpr double worstMisfit = 0.1;
            if (tone.atLimit || !(tone.toneEnergy > 0.0) ||
                !(tone.residual <= worstMisfit * tone.toneEnergy) || !standsOut(tone.level))
                continue;
            // The same tone as read from its bins, which its image spoils.
            if (chosen && chosen->frequency >= end.lo - 1.0 && chosen->frequency <= end.hi + 1.0)
                chosen.reset();
            if (chosen && chosen->level >= tone.level)
                continue;
            const double nearest = std::round(tone.frequency);
            chosen =
                PeakCandidate{std::min(static_cast<std::size_t>(std::max(nearest, 0.0)), count - 1),
                              tone.frequency, tone.level};
        }
    }
    if (!chosen)
        return;
    spectrum.hasPeak = true;
    spectrum.peakBin = chosen->bin;
    spectrum.peakFrequency = chosen->frequency * spectrum.binWidth;
    spectrum.peakLevel = chosen->level;
}

} // namespace

struct SpectrumJob::Input
{
    std::size_t n = 0;
    double interval = 0.0;
    SpectrumWindow window = SpectrumWindow::Hann;
    // A single transform works in place, in one buffer of the output's size: every fresh page
    // costs a fault, and the samples are not needed after the transform. Segments overlap, so
    // an averaged spectrum transforms a copy of each.
    RealBuffer buffer;
    SharedPlan plan;
    // An averaged spectrum reads its segments from the caller's samples: one of these.
    const double* samples = nullptr;
    double valueScale = 1.0; // exact for samples taken as they are

    double sample(std::size_t i) const { return samples[i] * valueScale; }
};

namespace {

// `borrow` points the input at the caller's samples, for a range long enough to be averaged.
template <class Sample, class Borrow>
std::unique_ptr<SpectrumJob::Input> takeSamples(std::size_t n, Sample sample, double interval,
                                                SpectrumWindow window, Borrow borrow)
{
    auto input = std::make_unique<SpectrumJob::Input>();
    input->window = window;
    if (n < 2 || !(interval > 0.0) || !std::isfinite(interval))
        return input;
    input->n = n;
    input->interval = interval;
    if (n > spectrumSegmentLength) {
        borrow(*input);
        return input;
    }
    input->buffer = realBuffer(2 * (n / 2 + 1));
    double* in = input->buffer.get();
    input->plan = planFor(n, in);
    for (std::size_t i = 0; i < n; ++i)
        in[i] = sample(i);
    return input;
}

// Levels from the squared magnitudes in `levels`, in place, for a transform of n points.
void powerToLevels(double* levels, std::size_t n, SpectrumWindow window)
{
    const double gain = static_cast<double>(n) * CoherentGain(window);
    // A sine of amplitude A gives |X| = A N gain / 2 in its bin: its RMS is sqrt 2 |X| / (N gain).
    // In dB from the squared magnitude: one logarithm a bin, no square root. A bin of exact
    // zeros gives log(0) = -inf, which the floor takes.
    const double toneDb = 20.0 * std::log10(std::numbers::sqrt2 / gain);
    // 10 log10(p) as (10 / ln 10) ln(p): the natural logarithm is the faster one.
    constexpr double dbPerLn = 10.0 / std::numbers::ln10;
    for (std::size_t k = 0; k <= n / 2; ++k)
        levels[k] = std::max(dbPerLn * std::log(levels[k]) + toneDb, spectrumFloor);
}

// Welch's mean of the segments' power: the segments' starts spread evenly from the first
// sample to the last segment's, so that every sample counts and neighbours overlap by half a
// segment or more.
void averageSegments(const SpectrumJob::Input& input, Spectrum& spectrum,
                     const std::atomic<bool>& stop)
{
    const std::size_t length = spectrumSegmentLength;
    const std::size_t hop = length / 2;
    const std::size_t n = input.n;
    const std::size_t count = (n - length + hop - 1) / hop + 1;
    const std::size_t bins = length / 2 + 1;
    std::vector<double> weights(length);
    forEachWeight(length, input.window, [&weights](std::size_t i, double w) { weights[i] = w; });
    RealBuffer segment = realBuffer(2 * bins);
    const SharedPlan plan = planFor(length, segment.get());
    std::vector<double> power(bins);
    std::vector<double>& sum = spectrum.levels;
    sum.assign(bins, 0.0);
    for (std::size_t s = 0; s < count; ++s) {
        if (stop.load(std::memory_order_relaxed)) {
            spectrum = Spectrum{};
            spectrum.window = input.window;
            return;
        }
        // (n - length) x s fits: n is a count of samples in memory.
        const std::size_t start = (n - length) * s / (count - 1);
        for (std::size_t i = 0; i < length; ++i)
            segment[i] = input.sample(start + i) * weights[i];
        transform(plan.get(), length, segment.get(), power.data());
        for (std::size_t k = 0; k < bins; ++k)
            sum[k] += power[k];
    }
    for (double& p : sum)
        p /= static_cast<double>(count);
    // The mean and half the sampling rate are their own mirrors: all their power in one bin,
    // not half of it as in the others.
    const double ownMirrorDb = 20.0 * std::log10(std::numbers::sqrt2);
    const double first = sum[0];
    const double middle = sum[bins - 1];
    powerToLevels(sum.data(), length, input.window);
    sum[0] = first > 0.0 ? std::max(sum[0] - ownMirrorDb, spectrumFloor) : spectrumFloor;
    sum[bins - 1] =
        middle > 0.0 ? std::max(sum[bins - 1] - ownMirrorDb, spectrumFloor) : spectrumFloor;
    spectrum.binWidth = 1.0 / (static_cast<double>(length) * input.interval);
    spectrum.segments = count;
    spectrum.segmentLength = length;
}

} // namespace

SpectrumJob::SpectrumJob(std::span<const double> samples, double interval, SpectrumWindow window)
    : m_input(takeSamples(
          samples.size(), [samples](std::size_t i) { return samples[i]; }, interval, window,
          [samples](Input& input) { input.samples = samples.data(); }))
{
}

SpectrumJob::SpectrumJob(TraceView points, double valueScale, double interval,
                         SpectrumWindow window)
    : m_input(takeSamples(
          points.size(),
          [values = points.ys(), valueScale](std::size_t i) { return values[i] * valueScale; },
          interval, window,
          [values = points.ys(), valueScale](Input& input) {
              input.samples = values.data();
              input.valueScale = valueScale;
          }))
{
}

void SpectrumJob::stop()
{
    m_stop->store(true, std::memory_order_relaxed);
}

SpectrumJob::SpectrumJob(SpectrumJob&&) noexcept = default;
SpectrumJob& SpectrumJob::operator=(SpectrumJob&&) noexcept = default;
SpectrumJob::~SpectrumJob() = default;

Spectrum SpectrumJob::run()
{
    // Taken out, so that the buffer goes with this call and a second call finds nothing.
    const std::unique_ptr<Input> input = std::move(m_input);
    Spectrum spectrum;
    if (!input)
        return spectrum;
    spectrum.window = input->window;
    if (input->n == 0 || m_stop->load(std::memory_order_relaxed))
        return spectrum;
    const std::size_t n = input->n;
    if (n > spectrumSegmentLength) {
        averageSegments(*input, spectrum, *m_stop);
        findPeak(spectrum, true, nullptr);
        return spectrum;
    }
    const SpectrumWindow window = input->window;
    const std::size_t bins = n / 2 + 1;
    double* in = input->buffer.get();
    forEachWeight(n, window, [in](std::size_t i, double w) { in[i] *= w; });
    spectrum.levels.resize(bins);
    double* levels = spectrum.levels.data();
    // The squared magnitudes first, turned into levels in place.
    const EndBins ends = transform(input->plan.get(), n, in, levels);
    spectrum.binWidth = 1.0 / (static_cast<double>(n) * input->interval);
    spectrum.segments = 1;
    spectrum.segmentLength = n;
    powerToLevels(levels, n, window);
    // The mean, and a tone at half the sampling rate, lie in one bin of their own.
    const double gain = static_cast<double>(n) * CoherentGain(window);
    levels[0] = toDb(std::abs(ends.first) / gain);
    if (n % 2 == 0)
        levels[bins - 1] = toDb(std::abs(ends.middle) / gain);
    const EdgeBins edges = edgeBinsOf(in, n, window);
    findPeak(spectrum, n % 2 == 0, &edges);
    return spectrum;
}

std::string_view SpectrumWindowName(SpectrumWindow window)
{
    switch (window) {
    case SpectrumWindow::Hann:
        return "hann";
    case SpectrumWindow::FlatTop:
        return "flattop";
    case SpectrumWindow::Rectangle:
        break;
    }
    return "rectangle";
}

std::optional<SpectrumWindow> SpectrumWindowFromName(std::string_view name)
{
    for (const SpectrumWindow window :
         {SpectrumWindow::Hann, SpectrumWindow::FlatTop, SpectrumWindow::Rectangle})
        if (SpectrumWindowName(window) == name)
            return window;
    return std::nullopt;
}

double CoherentGain(SpectrumWindow window)
{
    return shapeOf(window).a[0];
}

double WindowResponse(SpectrumWindow window, double offset)
{
    // Each cosine term shifts the rectangle's sinc by m bins either way; in the periodic
    // form their signs cancel the (-1)^m of the weights.
    const WindowShape shape = shapeOf(window);
    double sum = shape.a[0] * sinc(offset);
    for (int m = 1; m < shape.terms; ++m)
        sum += 0.5 * shape.a[static_cast<std::size_t>(m)] * (sinc(offset - m) + sinc(offset + m));
    return sum / shape.a[0];
}

Spectrum ComputeSpectrum(std::span<const double> samples, double interval, SpectrumWindow window)
{
    return SpectrumJob(samples, interval, window).run();
}

Spectrum ComputeSpectrum(TraceView points, double valueScale, double interval,
                         SpectrumWindow window)
{
    return SpectrumJob(points, valueScale, interval, window).run();
}

SpectrumJob TraceSpectrumJob(const DisplayState& state, std::size_t first, std::size_t last,
                             SpectrumWindow window)
{
    last = std::min(last, state.trace.size());
    first = std::min(first, last);
    if (last - first <= spectrumSegmentLength)
        last = first + FastSpectrumLength(last - first);
    const SiScale scale = SiScaleOf(state);
    return SpectrumJob(state.trace.view().subspan(first, last - first), 1.0 / scale.voltDivisor,
                       SampleIntervalSeconds(state), window);
}

Spectrum TraceSpectrum(const DisplayState& state, std::size_t first, std::size_t last,
                       SpectrumWindow window)
{
    return TraceSpectrumJob(state, first, last, window).run();
}

std::size_t FastSpectrumLength(std::size_t count)
{
    constexpr std::size_t anyLengthBelow = 1 << 16;
    if (count < anyLengthBelow)
        return count;
    for (std::size_t length = count;; --length) {
        std::size_t rest = length;
        for (const std::size_t factor : {2u, 3u, 5u, 7u})
            while (rest % factor == 0)
                rest /= factor;
        if (rest == 1)
            return length;
    }
}

FrequencyUnit FrequencyUnitFor(double highest)
{
    if (highest >= 1e6)
        return {1e6, "MHz"};
    if (highest >= 1e3)
        return {1e3, "kHz"};
    return {1.0, "Hz"};
}

} // namespace wavedata
