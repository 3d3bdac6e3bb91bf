#include "sample_conversion.h"

#include "little_endian.h"
#include "rate_kernel.h"
#include "sound_header.h"

#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

namespace wave {

using namespace qvs;

namespace {

// The pass band's top as a fraction of the lower of the two Nyquist
// frequencies: 20.1 kHz for rates above 44100 Hz, 0.456 of the rate below.
// The stop band starts at that Nyquist frequency, so nothing above it folds
// back. Within those bounds this top gives the closest agreement with the
// bench's reference conversion on sounds rich above 20 kHz (bench/README.md).
constexpr double PassTop = 0.912;

// A sample in units of the 16-bit output's steps. NaN is taken for silence;
// float values far beyond full scale are held at 512 times it, which clips
// all the same and keeps the filter's sums finite.
double SampleAt(const std::uint8_t* p, SampleKind kind) {
    double value = 0;
    switch (kind) {
    case SampleKind::Unsigned8:
        return (p[0] - 128) * 256.0;
    case SampleKind::Signed16:
        return static_cast<std::int16_t>(Load16(p));
    case SampleKind::Signed24: {
        const std::uint32_t bits =
            std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
        return (static_cast<std::int32_t>(bits ^ 0x800000u) - 0x800000) / 256.0;
    }
    case SampleKind::Signed32:
        return static_cast<std::int32_t>(Load32(p)) / 65536.0;
    case SampleKind::Float32: {
        const std::uint32_t bits = Load32(p);
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        value = static_cast<double>(f) * 32768;
        break;
    }
    case SampleKind::Float64: {
        const std::uint64_t bits = std::uint64_t{Load32(p)} | std::uint64_t{Load32(p + 4)} << 32;
        std::memcpy(&value, &bits, sizeof value);
        value *= 32768;
        break;
    }
    }
    constexpr double limit = 512.0 * 32768;
    if (!(value == value)) {
        return 0;
    }
    return value > limit ? limit : value < -limit ? -limit : value;
}

// Rounded to nearest, ties away from zero, and held to 16 bits. Only a value
// beyond full scale counts as clipped: positive full scale itself (32768, a
// 24- or 32-bit file's top or a float's 1.0) has no 16-bit code and becomes
// the nearest there is, 32767, as any export at full scale would have it.
std::int16_t Round16(double value, std::uint64_t& clipped) {
    if (value > 32768 || value < -32768) {
        ++clipped;
    }
    const double rounded = value < 0 ? -std::floor(0.5 - value) : std::floor(value + 0.5);
    if (rounded > 32767) {
        return 32767;
    }
    if (rounded < -32768) {
        return -32768;
    }
    return static_cast<std::int16_t>(rounded);
}

void Store(std::uint8_t* room, std::uint64_t index, std::int16_t value) {
    std::memcpy(room + 2 * index, &value, sizeof value);
}

// The polyphase filter of one conversion. Output frame k stands at input
// position k * Step / Phases = n + phase; tap t of a row weighs input frame
// n - Half + 1 + t. With few phases each has its own row; otherwise the
// rows sample the phase at RowSteps points and an output lies between two.
struct Filter {
    int Half = 0;
    int Taps = 0; // 2 * Half, rounded up to a multiple of 16 by zeros
    std::uint64_t Step = 0;
    std::uint64_t Phases = 0;
    bool Between = false;
    std::vector<float> Rows; // row by row, Taps each
};

constexpr std::uint64_t RowSteps = 1024;
// Rows of this many coefficients in all at most (4 MiB) for exact phases.
constexpr std::uint64_t MostCoefficients = 1u << 20;

Filter MakeFilter(std::uint32_t rate) {
    Filter filter;
    const double nyquist = (rate < QvsSampleRate ? rate : QvsSampleRate) / 2.0;
    const double cutoff = nyquist * (1 + PassTop) / 2;
    // Input frames per zero crossing of the kernel.
    const double spacing = rate / (2 * cutoff);
    filter.Half = static_cast<int>(std::ceil(KernelCrossings * spacing));
    filter.Taps = (2 * filter.Half + 15) / 16 * 16;
    const std::uint32_t common = std::gcd(rate, QvsSampleRate);
    filter.Step = rate / common;
    filter.Phases = QvsSampleRate / common;
    const auto taps = static_cast<std::uint64_t>(filter.Taps);
    filter.Between = filter.Phases * taps > MostCoefficients;
    const std::uint64_t steps = filter.Between ? RowSteps : filter.Phases;
    const std::uint64_t rows = filter.Between ? RowSteps + 1 : filter.Phases;
    filter.Rows.assign(static_cast<std::size_t>(rows * taps), 0.0f);
    for (std::uint64_t row = 0; row < rows; ++row) {
        const double phase = static_cast<double>(row) / static_cast<double>(steps);
        float* coefficients = filter.Rows.data() + row * taps;
        for (int t = 0; t < 2 * filter.Half; ++t) {
            const double at = phase + (filter.Half - 1 - t);
            coefficients[t] = static_cast<float>(KernelAt(at / spacing) / spacing);
        }
    }
    return filter;
}

// Four floats as the compiler's vector type: SSE2 on x86-64, NEON on aarch64,
// plain code elsewhere; each operation on it is four of the written one.
using Quad = float __attribute__((vector_size(16)));

Quad LoadQuad(const float* p) {
    Quad q;
    std::memcpy(&q, p, sizeof q);
    return q;
}

// The sum of products in one order on every host: sixteen running sums, in
// four vectors so that their adds overlap, then added pairwise.
float Dot(const float* c, const float* x, int taps) {
    Quad a = {};
    Quad b = {};
    Quad d = {};
    Quad e = {};
    for (int i = 0; i < taps; i += 16) {
        a += LoadQuad(c + i) * LoadQuad(x + i);
        b += LoadQuad(c + i + 4) * LoadQuad(x + i + 4);
        d += LoadQuad(c + i + 8) * LoadQuad(x + i + 8);
        e += LoadQuad(c + i + 12) * LoadQuad(x + i + 12);
    }
    const Quad sum = (a + b) + (d + e);
    return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

// Dot of two channels over one row, each summed in Dot's order; the row's
// coefficients are loaded once for both.
void DotPair(const float* c, const float* x, const float* y, int taps, float& dx, float& dy) {
    Quad xa = {};
    Quad xb = {};
    Quad xd = {};
    Quad xe = {};
    Quad ya = {};
    Quad yb = {};
    Quad yd = {};
    Quad ye = {};
    for (int i = 0; i < taps; i += 16) {
        const Quad ca = LoadQuad(c + i);
        const Quad cb = LoadQuad(c + i + 4);
        const Quad cd = LoadQuad(c + i + 8);
        const Quad ce = LoadQuad(c + i + 12);
        xa += ca * LoadQuad(x + i);
        xb += cb * LoadQuad(x + i + 4);
        xd += cd * LoadQuad(x + i + 8);
        xe += ce * LoadQuad(x + i + 12);
        ya += ca * LoadQuad(y + i);
        yb += cb * LoadQuad(y + i + 4);
        yd += cd * LoadQuad(y + i + 8);
        ye += ce * LoadQuad(y + i + 12);
    }
    const Quad sx = (xa + xb) + (xd + xe);
    const Quad sy = (ya + yb) + (yd + ye);
    dx = (sx[0] + sx[1]) + (sx[2] + sx[3]);
    dy = (sy[0] + sy[1]) + (sy[2] + sy[3]);
}

void ConvertFormatOnly(std::uint8_t* room, std::uint64_t lead, const SampleLayout& layout,
                       std::uint64_t frames, std::uint64_t& clipped) {
    const int bytes = SampleBytes(layout.Kind);
    const auto channels = static_cast<std::uint64_t>(layout.Channels);
    const std::uint8_t* in = room + lead;
    for (std::uint64_t k = 0; k < frames; ++k) {
        // The frame is read whole before its output may cover it.
        double values[2];
        for (std::uint64_t c = 0; c < channels; ++c) {
            values[c] =
                SampleAt(in + (k * channels + c) * static_cast<std::uint64_t>(bytes), layout.Kind);
        }
        for (std::uint64_t c = 0; c < channels; ++c) {
            Store(room, k * channels + c, Round16(values[c], clipped));
        }
    }
}

void ConvertRate(std::uint8_t* room, std::uint64_t lead, const SampleLayout& layout,
                 std::uint64_t frames, std::uint64_t& clipped) {
    const Filter filter = MakeFilter(layout.Rate);
    const int channels = layout.Channels;
    const int sampleBytes = SampleBytes(layout.Kind);
    const auto frameBytes =
        static_cast<std::uint64_t>(sampleBytes) * static_cast<std::uint64_t>(channels);
    const std::uint8_t* in = room + lead;
    // Each channel's input frames from Base on, as floats; frames before the
    // first and after the last are zero.
    const std::int64_t capacity = std::int64_t{16384} + filter.Taps;
    std::vector<float> window(static_cast<std::size_t>(capacity * channels));
    std::int64_t base = 1 - filter.Half;
    std::int64_t next = base;
    const auto taps = static_cast<std::size_t>(filter.Taps);
    const std::uint64_t out = ConvertedFrames(layout, frames);
    std::uint64_t n = 0;
    std::uint64_t remainder = 0;
    for (std::uint64_t k = 0; k < out; ++k) {
        const std::int64_t first = static_cast<std::int64_t>(n) - filter.Half + 1;
        const std::int64_t end = first + filter.Taps;
        if (end - base > capacity) {
            for (int c = 0; c < channels; ++c) {
                float* w = window.data() + c * capacity;
                std::memmove(w, w + (first - base),
                             static_cast<std::size_t>(next - first) * sizeof(float));
            }
            base = first;
        }
        // Read before the output below can reach these bytes (see
        // ConversionLead).
        for (; next < end; ++next) {
            const bool inside = next >= 0 && static_cast<std::uint64_t>(next) < frames;
            for (int c = 0; c < channels; ++c) {
                float value = 0;
                if (inside) {
                    const std::uint8_t* frame = in + static_cast<std::uint64_t>(next) * frameBytes;
                    value = static_cast<float>(SampleAt(frame + c * sampleBytes, layout.Kind));
                }
                window[static_cast<std::size_t>(c * capacity + (next - base))] = value;
            }
        }
        const float* row = nullptr;
        const float* after = nullptr;
        double weight = 0;
        if (filter.Between) {
            const std::uint64_t position = remainder * RowSteps;
            const std::uint64_t index = position / filter.Phases;
            row = filter.Rows.data() + index * taps;
            after = row + taps;
            weight =
                static_cast<double>(position % filter.Phases) / static_cast<double>(filter.Phases);
        } else {
            row = filter.Rows.data() + remainder * taps;
        }
        // Each channel's sum at this phase, and at the next row's when
        // between two.
        float sums[2][2] = {};
        const float* x = window.data() + (first - base);
        const float* rows[2] = {row, after};
        for (int r = 0; r < (after != nullptr ? 2 : 1); ++r) {
            if (channels == 2) {
                DotPair(rows[r], x, x + capacity, filter.Taps, sums[r][0], sums[r][1]);
            } else {
                sums[r][0] = Dot(rows[r], x, filter.Taps);
            }
        }
        for (int c = 0; c < channels; ++c) {
            double y = sums[0][c];
            if (after != nullptr) {
                y += weight * (static_cast<double>(sums[1][c]) - y);
            }
            Store(room, k * static_cast<std::uint64_t>(channels) + static_cast<std::uint64_t>(c),
                  Round16(y, clipped));
        }
        remainder += filter.Step;
        n += remainder / filter.Phases;
        remainder %= filter.Phases;
    }
}

} // namespace

int SampleBytes(SampleKind kind) {
    switch (kind) {
    case SampleKind::Unsigned8:
        return 1;
    case SampleKind::Signed16:
        return 2;
    case SampleKind::Signed24:
        return 3;
    case SampleKind::Signed32:
    case SampleKind::Float32:
        return 4;
    case SampleKind::Float64:
        return 8;
    }
    return 0;
}

bool NeedsConversion(const SampleLayout& layout) {
    return layout.Kind != SampleKind::Signed16 || layout.Rate != QvsSampleRate;
}

std::uint64_t ConvertedFrames(const SampleLayout& layout, std::uint64_t frames) {
    if (layout.Rate == QvsSampleRate) {
        return frames;
    }
    const std::uint64_t seconds = frames / layout.Rate;
    const std::uint64_t rest = frames % layout.Rate;
    if (seconds > UINT64_MAX / QvsSampleRate - 1) {
        return UINT64_MAX;
    }
    return seconds * QvsSampleRate + (rest * QvsSampleRate + layout.Rate - 1) / layout.Rate;
}

std::uint64_t ConversionLead(const SampleLayout& layout, std::uint64_t frames) {
    // Output written up to frame k must stay behind the input read for it
    // (up to about k * rate / 44100 plus the filter's half): the output's
    // excess over the input's bytes, and a frame more, does it.
    const auto channels = static_cast<std::uint64_t>(layout.Channels);
    const std::uint64_t outBytes = 2 * channels * ConvertedFrames(layout, frames);
    const std::uint64_t inBytes =
        static_cast<std::uint64_t>(SampleBytes(layout.Kind)) * channels * frames;
    return outBytes > inBytes ? outBytes - inBytes + 2 * channels : 0;
}

void ConvertInPlace(std::uint8_t* room, std::uint64_t lead, const SampleLayout& layout,
                    std::uint64_t frames, std::uint64_t& clipped) {
    clipped = 0;
    if (layout.Rate == QvsSampleRate) {
        ConvertFormatOnly(room, lead, layout, frames, clipped);
    } else {
        ConvertRate(room, lead, layout, frames, clipped);
    }
}

} // namespace wave
