#include "rate_kernel.h"

#include <cmath>
#include <vector>

namespace wave {

namespace {

constexpr double Pi = 3.141592653589793238;

// Window values are computed at every WindowStride-th point and taken
// linearly between: the window is smooth enough that this stays some 140 dB
// below it, and its Bessel series is the costly part.
constexpr int WindowStride = 16;

// The kernel's right half at i / KernelSteps crossings, and one point past
// the end (zero), built on first use: about 123,000 points, a millisecond
// or two once a run.
const std::vector<double>& KernelTable() {
    static const std::vector<double> table = [] {
        constexpr int points = KernelCrossings * KernelSteps;
        // sin(pi u) repeats, with its sign turned, every crossing.
        std::vector<double> sine(KernelSteps);
        for (int j = 0; j < KernelSteps; ++j) {
            sine[static_cast<std::size_t>(j)] = SinPi(static_cast<double>(j) / KernelSteps);
        }
        std::vector<double> window(points / WindowStride + 1);
        const double scale = 1 / BesselI0(KaiserBeta);
        for (std::size_t w = 0; w < window.size(); ++w) {
            const double edge = static_cast<double>(w) * WindowStride / points;
            window[w] = BesselI0(KaiserBeta * std::sqrt(1 - edge * edge)) * scale;
        }
        std::vector<double> values(points + 2, 0.0);
        values[0] = 1;
        for (int i = 1; i < points; ++i) {
            const double u = static_cast<double>(i) / KernelSteps;
            const int crossing = i / KernelSteps;
            const double s = sine[static_cast<std::size_t>(i % KernelSteps)];
            const auto w = static_cast<std::size_t>(i / WindowStride);
            const double part = static_cast<double>(i % WindowStride) / WindowStride;
            const double shape = window[w] + part * (window[w + 1] - window[w]);
            values[static_cast<std::size_t>(i)] = (crossing % 2 == 0 ? s : -s) / (Pi * u) * shape;
        }
        return values;
    }();
    return table;
}

} // namespace

double SinPi(double x) {
    // Down to [-1, 1) by whole periods (exact), then to [-1/2, 1/2] by
    // sin(pi (1 - v)) = sin(pi v): the series then needs few terms.
    double v = x - 2 * std::floor(x / 2 + 0.5);
    if (v > 0.5) {
        v = 1 - v;
    } else if (v < -0.5) {
        v = -1 - v;
    }
    const double y = Pi * v;
    const double y2 = y * y;
    double term = y;
    double sum = y;
    // |y| <= pi/2: the 12th term is below 1e-20 of the first.
    for (int n = 1; n <= 12; ++n) {
        term = -term * y2 / static_cast<double>((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

double BesselI0(double x) {
    // The power series: sum of ((x/2)^k / k!)^2; up to x = 20 its terms
    // fall below 1e-16 of the sum by the 40th.
    const double q = x * x / 4;
    double term = 1;
    double sum = 1;
    for (int k = 1; k <= 40; ++k) {
        term = term * q / static_cast<double>(k * k);
        sum += term;
    }
    return sum;
}

double KernelAt(double u) {
    const double a = std::fabs(u) * KernelSteps;
    if (!(a < static_cast<double>(KernelCrossings) * KernelSteps)) {
        return 0;
    }
    const std::vector<double>& table = KernelTable();
    const double whole = std::floor(a);
    const auto i = static_cast<std::size_t>(whole);
    const double w = a - whole;
    return table[i] + w * (table[i + 1] - table[i]);
}

} // namespace wave
