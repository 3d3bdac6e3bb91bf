#pragma once

// The least-squares fit of a tone at its known frequency, which the
// conversion's tests and the bench's figures both measure a 44100 Hz output
// by.

#include <cmath>
#include <cstddef>
#include <vector>

// The fit of a + b sin + c cos at frequency over samples [from, to) of y, a
// 44100 Hz signal; returns the tone's amplitude and leaves the residual's
// mean power in residual.
template <typename Sample>
double FitTone(const std::vector<Sample>& y, std::size_t from, std::size_t to, double frequency,
               double& residual) {
    constexpr double Pi = 3.14159265358979323846;
    double m[3][4] = {};
    for (std::size_t i = from; i < to; ++i) {
        const double w = 2 * Pi * frequency * static_cast<double>(i) / 44100;
        const double basis[3] = {1, std::sin(w), std::cos(w)};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                m[r][c] += basis[r] * basis[c];
            }
            m[r][3] += basis[r] * static_cast<double>(y[i]);
        }
    }
    for (int p = 0; p < 3; ++p) {
        for (int r = 0; r < 3; ++r) {
            if (r != p) {
                const double f = m[r][p] / m[p][p];
                for (int c = 0; c < 4; ++c) {
                    m[r][c] -= f * m[p][c];
                }
            }
        }
    }
    const double a = m[0][3] / m[0][0];
    const double b = m[1][3] / m[1][1];
    const double c = m[2][3] / m[2][2];
    residual = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double w = 2 * Pi * frequency * static_cast<double>(i) / 44100;
        const double e = static_cast<double>(y[i]) - (a + b * std::sin(w) + c * std::cos(w));
        residual += e * e;
    }
    residual /= static_cast<double>(to - from);
    return std::sqrt(b * b + c * c);
}
