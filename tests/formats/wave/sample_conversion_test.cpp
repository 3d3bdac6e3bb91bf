// The conversion to 16-bit 44100 Hz: the frame count, the rounding and
// clipping of each kind of sample, the filter's quality on tones, the output
// the same in place as apart, and the same bytes on every host.

#include "sample_conversion.h"
#include "tone_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace wave;

namespace {

constexpr double Pi = 3.14159265358979323846;

// Samples in [-1, 1] (full scale), interleaved, as a data chunk of kind.
std::vector<std::uint8_t> Encode(const std::vector<double>& samples, SampleKind kind) {
    std::vector<std::uint8_t> bytes;
    auto put = [&](std::uint64_t value, int count) {
        for (int i = 0; i < count; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    for (const double s : samples) {
        switch (kind) {
        case SampleKind::Unsigned8:
            put(static_cast<std::uint64_t>(std::lround(s * 127) + 128), 1);
            break;
        case SampleKind::Signed16:
            put(static_cast<std::uint64_t>(std::lround(s * 32767)), 2);
            break;
        case SampleKind::Signed24:
            put(static_cast<std::uint64_t>(std::lround(s * 8388607)), 3);
            break;
        case SampleKind::Signed32:
            put(static_cast<std::uint64_t>(std::llround(s * 2147483647.0)), 4);
            break;
        case SampleKind::Float32: {
            const auto f = static_cast<float>(s);
            std::uint32_t bits = 0;
            std::memcpy(&bits, &f, 4);
            put(bits, 4);
            break;
        }
        case SampleKind::Float64: {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &s, 8);
            put(bits, 8);
            break;
        }
        }
    }
    return bytes;
}

// The data's conversion, in place with the least lead, or with room for the
// whole output before the input when apart.
std::vector<std::int16_t> Convert(const std::vector<std::uint8_t>& data, const SampleLayout& layout,
                                  std::uint64_t* clipped = nullptr, bool apart = false) {
    const std::uint64_t frames = data.size() / static_cast<std::size_t>(SampleBytes(layout.Kind)) /
                                 static_cast<std::size_t>(layout.Channels);
    const std::uint64_t out =
        ConvertedFrames(layout, frames) * static_cast<std::uint64_t>(layout.Channels);
    const std::uint64_t lead = apart ? 2 * out : ConversionLead(layout, frames);
    std::vector<std::uint8_t> room(static_cast<std::size_t>(lead) + data.size() + 1, 0xa5);
    std::copy(data.begin(), data.end(), room.begin() + static_cast<std::ptrdiff_t>(lead));
    std::uint64_t count = 0;
    ConvertInPlace(room.data(), lead, layout, frames, count);
    if (clipped != nullptr) {
        *clipped = count;
    }
    std::vector<std::int16_t> samples(static_cast<std::size_t>(out));
    std::memcpy(samples.data(), room.data(), samples.size() * 2);
    return samples;
}

// A tone of level (full scale 1) at frequency, faded in and out over fade
// seconds when given.
std::vector<double> Tone(std::uint32_t rate, double seconds, double frequency, double level,
                         double fade = 0) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<double> samples(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        double gain = level;
        if (fade > 0) {
            const double edge = std::min(t, seconds - t) / fade;
            gain *= edge < 1 ? 0.5 - 0.5 * std::cos(Pi * edge) : 1;
        }
        samples[i] = gain * std::sin(2 * Pi * frequency * t);
    }
    return samples;
}

TEST(SampleConversionTest, FramesUpToTheInputsEnd) {
    struct Case {
        std::uint32_t Rate;
        std::uint64_t Frames;
        std::uint64_t Converted;
    };
    const std::vector<Case> cases = {
        {44100, 7, 7},
        {48000, 48000, 44100},
        {48000, 160, 147},
        {48000, 161, 148},
        {48000, 1, 1},
        {8000, 1, 6},
        {8000, 8000, 44100},
        {22050, 3, 6},
        {88200, 5, 3},
        {192000, 192001, 44101},
        {47999, 47999, 44100},
        {192000, UINT64_MAX, 4236986529430162637ull},
        {8000, 4ull << 40, 24244231392461ull},
        {8000, UINT64_MAX / 2, UINT64_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertedFrames(SampleLayout{SampleKind::Float32, 2, c.Rate}, c.Frames),
                  c.Converted)
            << c.Rate << " " << c.Frames;
    }
}

TEST(SampleConversionTest, EachKindRoundedOnceAndClippedAtTheOutputRate) {
    struct Case {
        SampleKind Kind;
        std::vector<std::uint8_t> Data;
        std::vector<std::int16_t> Samples;
        std::uint64_t Clipped;
    };
    auto f32 = [](float f) {
        std::uint32_t b = 0;
        std::memcpy(&b, &f, 4);
        return std::vector<std::uint8_t>{
            static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(b >> 8),
            static_cast<std::uint8_t>(b >> 16), static_cast<std::uint8_t>(b >> 24)};
    };
    auto join = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> out;
        for (const auto& p : parts) {
            out.insert(out.end(), p.begin(), p.end());
        }
        return out;
    };
    const double half = 0.5 / 32768;
    std::vector<std::uint8_t> f64;
    for (const double d : {half, -half, 1.5 / 32768, -1.0, 2.0}) {
        std::uint64_t b = 0;
        std::memcpy(&b, &d, 8);
        for (int i = 0; i < 8; ++i) {
            f64.push_back(static_cast<std::uint8_t>(b >> (8 * i)));
        }
    }
    const std::vector<Case> cases = {
        {SampleKind::Unsigned8, {0, 128, 255, 129}, {-32768, 0, 32512, 256}, 0},
        {SampleKind::Signed16, {1, 0, 0xff, 0xff, 0, 0x80}, {1, -1, -32768}, 0},
        // 0.5, -0.5, just below 0.5, 32767.5 (rounds to 32768, held to
        // 32767 but within full scale), full scale down.
        {SampleKind::Signed24,
         {0x80, 0, 0, 0x80, 0xff, 0xff, 0x7f, 0, 0, 0x80, 0xff, 0x7f, 0, 0, 0x80},
         {1, -1, 0, 32767, -32768},
         0},
        // 0x7FFFFFFF rounds to 32768, within full scale. 0xFFFF8000 is -0.5.
        {SampleKind::Signed32,
         {0xff, 0xff, 0xff, 0x7f, 0x00, 0x80, 0xff, 0xff, 0x00, 0x80, 0x00, 0x00},
         {32767, -1, 1},
         0},
        {SampleKind::Float32,
         join({f32(1.0f), f32(-1.0f), f32(-1.5f), f32(static_cast<float>(half)), f32(std::nanf("")),
               f32(INFINITY)}),
         {32767, -32768, -32768, 1, 0, 32767},
         2},
        {SampleKind::Float64, f64, {1, -1, 2, -32768, 32767}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Kind));
        std::uint64_t clipped = 0;
        EXPECT_EQ(Convert(c.Data, SampleLayout{c.Kind, 1, 44100}, &clipped), c.Samples);
        EXPECT_EQ(clipped, c.Clipped);
    }
}

TEST(SampleConversionTest, OnlyBeyondFullScaleCountsAsClipped) {
    // Exports at full scale reach +1.0, which 16 bits hold only as 32767:
    // that is no clipping. Past +1.0 or -1.0, however little, is.
    auto bytes = [](std::uint64_t bits, int count) {
        std::vector<std::uint8_t> out;
        for (int i = 0; i < count; ++i) {
            out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        }
        return out;
    };
    auto f32 = [&](float f) {
        std::uint32_t b = 0;
        std::memcpy(&b, &f, 4);
        return bytes(b, 4);
    };
    auto f64 = [&](double d) {
        std::uint64_t b = 0;
        std::memcpy(&b, &d, 8);
        return bytes(b, 8);
    };
    struct Case {
        const char* Name;
        SampleKind Kind;
        std::vector<std::uint8_t> Data;
        std::int16_t Sample;
        std::uint64_t Clipped;
    };
    const std::vector<Case> cases = {
        {"24-bit top", SampleKind::Signed24, bytes(0x7fffff, 3), 32767, 0},
        {"24-bit bottom", SampleKind::Signed24, bytes(0x800000, 3), -32768, 0},
        {"32-bit top", SampleKind::Signed32, bytes(0x7fffffff, 4), 32767, 0},
        {"32-bit bottom", SampleKind::Signed32, bytes(0x80000000, 4), -32768, 0},
        {"float 1.0", SampleKind::Float32, f32(1.0f), 32767, 0},
        {"float 1.0000001", SampleKind::Float32, f32(std::nextafter(1.0f, 2.0f)), 32767, 1},
        {"float -1.0", SampleKind::Float32, f32(-1.0f), -32768, 0},
        {"float -1.0000001", SampleKind::Float32, f32(std::nextafter(-1.0f, -2.0f)), -32768, 1},
        // Both round to 32768; only the second is past full scale.
        {"double 32767.75", SampleKind::Float64, f64(32767.75 / 32768), 32767, 0},
        {"double 32768.25", SampleKind::Float64, f64(32768.25 / 32768), 32767, 1},
    };
    for (const Case& c : cases) {
        std::uint64_t clipped = 0;
        EXPECT_EQ(Convert(c.Data, SampleLayout{c.Kind, 1, 44100}, &clipped),
                  std::vector<std::int16_t>{c.Sample})
            << c.Name;
        EXPECT_EQ(clipped, c.Clipped) << c.Name;
    }
    // A square wave from 48 kHz: at full scale the filter's overshoot goes
    // past it and counts; at 0.75 of it the overshoot stays inside.
    for (const double level : {1.0, 0.75}) {
        std::vector<double> square(4800);
        for (std::size_t i = 0; i < square.size(); ++i) {
            square[i] = (i / 48 % 2 != 0 ? -1 : 1) * level;
        }
        std::uint64_t clipped = 0;
        const std::vector<std::int16_t> out =
            Convert(Encode(square, SampleKind::Signed24), {SampleKind::Signed24, 1, 48000}, &clipped);
        const std::int16_t top = *std::max_element(out.begin(), out.end());
        if (level == 1.0) {
            EXPECT_GT(clipped, 0u);
            EXPECT_EQ(top, 32767);
        } else {
            EXPECT_EQ(clipped, 0u);
            EXPECT_GT(top, 0.75 * 32768 + 500);
        }
    }
}

// Input frames of every kind from integers alone, the same on every host.
std::vector<std::uint8_t> Noise(std::size_t bytes, std::uint32_t seed) {
    std::vector<std::uint8_t> out(bytes);
    for (auto& b : out) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return out;
}

std::vector<std::uint8_t> FloatNoise(std::size_t samples, std::uint32_t seed, bool wide) {
    std::vector<double> values(samples);
    for (auto& v : values) {
        seed = seed * 1664525u + 1013904223u;
        // Up to 1.25 of full scale, so that some clip.
        v = (static_cast<double>(seed >> 8) / 8388608.0 - 1) * 1.25;
    }
    return Encode(values, wide ? SampleKind::Float64 : SampleKind::Float32);
}

struct Layout {
    SampleLayout Samples;
    std::size_t Frames;
};

const std::vector<Layout> Layouts = {
    {{SampleKind::Unsigned8, 1, 8000}, 900}, {{SampleKind::Signed16, 2, 48000}, 1000},
    {{SampleKind::Signed24, 2, 22050}, 700}, {{SampleKind::Signed32, 1, 192000}, 4000},
    {{SampleKind::Float32, 2, 47999}, 1500}, {{SampleKind::Float64, 1, 96000}, 2000},
    {{SampleKind::Signed24, 2, 44100}, 300}, {{SampleKind::Unsigned8, 2, 11025}, 500},
    {{SampleKind::Float32, 2, 44100}, 300},
};

std::vector<std::uint8_t> LayoutData(const Layout& l, std::uint32_t seed) {
    const std::size_t samples = l.Frames * static_cast<std::size_t>(l.Samples.Channels);
    if (l.Samples.Kind == SampleKind::Float32 || l.Samples.Kind == SampleKind::Float64) {
        return FloatNoise(samples, seed, l.Samples.Kind == SampleKind::Float64);
    }
    return Noise(samples * static_cast<std::size_t>(SampleBytes(l.Samples.Kind)), seed);
}

TEST(SampleConversionTest, InPlaceGivesWhatApartGives) {
    // The output written over the input must never reach bytes still to be
    // read: what comes out in place is what comes out with room apart.
    for (const Layout& l : Layouts) {
        SCOPED_TRACE(l.Samples.Rate);
        const std::vector<std::uint8_t> data = LayoutData(l, 7);
        std::uint64_t inPlace = 0;
        std::uint64_t apart = 0;
        EXPECT_EQ(Convert(data, l.Samples, &inPlace), Convert(data, l.Samples, &apart, true));
        EXPECT_EQ(inPlace, apart);
    }
}

// FNV-1a over the samples' little-endian bytes.
std::uint64_t Digest(const std::vector<std::int16_t>& samples, std::uint64_t h) {
    for (const std::int16_t s : samples) {
        for (const int shift : {0, 8}) {
            h = (h ^ ((static_cast<std::uint16_t>(s) >> shift) & 0xff)) * 0x100000001b3ull;
        }
    }
    return h;
}

TEST(SampleConversionTest, SameBytesOnEveryHost) {
    // Pinned on x86-64 Linux; CI runs this on Windows under wine and on
    // aarch64, armhf and s390x under qemu. Every kind, rates up and down,
    // exact phases and phases between rows (47999 Hz), clipping.
    std::uint64_t h = 0xcbf29ce484222325ull;
    std::uint64_t clipped = 0;
    for (const Layout& l : Layouts) {
        std::uint64_t count = 0;
        h = Digest(Convert(LayoutData(l, 11), l.Samples, &count), h);
        clipped += count;
    }
    EXPECT_EQ(h, 9195754790481501640ull);
    EXPECT_EQ(clipped, 1265u);
}

TEST(SampleConversionTest, ToneAboveTheOutputsNyquistLeavesNothing) {
    // 23 kHz at full scale from 48 kHz would fold to 21.1 kHz.
    const std::vector<std::int16_t> y =
        Convert(Encode(Tone(48000, 2, 23000, 1, 0.05), SampleKind::Float32),
                SampleLayout{SampleKind::Float32, 1, 48000});
    double power = 0;
    const std::size_t from = 4410;
    const std::size_t to = y.size() - 4410;
    for (std::size_t i = from; i < to; ++i) {
        power += static_cast<double>(y[i]) * y[i];
    }
    // Measured: every sample 0 (-93 dBFS is the aim).
    const double rms = std::sqrt(power / static_cast<double>(to - from)) / 32768;
    EXPECT_LE(20 * std::log10(rms + 1e-12), -110.0);
}

TEST(SampleConversionTest, PassBandKeepsTheLevel) {
    for (const std::uint32_t rate :
         {8000u, 22050u, 32000u, 44101u, 47999u, 48000u, 96000u, 192000u}) {
        const double top = std::min(20000.0, 0.45 * rate);
        for (const double f : {50.0, 1000.0, 0.5 * top, 0.9 * top, top}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, tone " + std::to_string(f));
            const std::vector<std::int16_t> y =
                Convert(Encode(Tone(rate, 0.25, f, 0.5), SampleKind::Float64),
                        SampleLayout{SampleKind::Float64, 1, rate});
            double residual = 0;
            const double level = FitTone(y, 2000, y.size() - 2000, f, residual) / (0.5 * 32768);
            // Measured: within 0.0001 dB (0.05 dB is the aim).
            EXPECT_NEAR(20 * std::log10(level), 0, 0.001);
        }
    }
}

TEST(SampleConversionTest, TheOneKiloHertzToneIsClean) {
    // THD+N of 1 kHz at -1 dBFS from 32-bit float, no dither: rounding to
    // 16 bits alone leaves it about 97 dB down. Measured: 97.43 to 97.46 dB
    // (96 dB is the aim).
    for (const std::uint32_t rate : {8000u, 22050u, 32000u, 47999u, 48000u, 96000u, 192000u}) {
        SCOPED_TRACE(rate);
        const std::vector<std::int16_t> y =
            Convert(Encode(Tone(rate, 1.2, 1000, std::pow(10, -1 / 20.0)), SampleKind::Float32),
                    SampleLayout{SampleKind::Float32, 1, rate});
        double residual = 0;
        const double amplitude = FitTone(y, 4410, 4410 + 44100, 1000, residual);
        EXPECT_GE(10 * std::log10(amplitude * amplitude / 2 / residual), 97.2);
    }
}

} // namespace
