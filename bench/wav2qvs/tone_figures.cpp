// The quality figures of a rate conversion's 16-bit output at 44100 Hz, for
// resample_vs_tools.sh (first channel; dB):
//   tone_figures make OUT.wav RATE SECONDS HZ DBFS FADE   a 32-bit float mono tone
//   tone_figures rms FILE.wav        RMS in dBFS from 0.1 s after the start to 0.1 s before the end
//   tone_figures level FILE.wav HZ DBFS   the tone's level there less DBFS
//   tone_figures thdn FILE.wav HZ    THD+N: the tone's power over the rest's
// The tone is fitted by least squares (with a constant) at its known frequency.

#include "tone_fit.h"
#include "wav_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

int Make(const char* path, double rate, double seconds, double hz, double dbfs, double fade) {
    const auto frames = static_cast<std::uint32_t>(std::lround(seconds * rate));
    std::vector<std::uint8_t> out;
    for (const char c : std::string("RIFF")) {
        out.push_back(static_cast<std::uint8_t>(c));
    }
    Put32(out, 36 + 4 * frames);
    for (const char c : std::string("WAVEfmt ")) {
        out.push_back(static_cast<std::uint8_t>(c));
    }
    Put32(out, 16);
    Put32(out, 3 | 1u << 16); // float, mono
    Put32(out, static_cast<std::uint32_t>(rate));
    Put32(out, static_cast<std::uint32_t>(rate) * 4);
    Put32(out, 4 | 32u << 16);
    for (const char c : std::string("data")) {
        out.push_back(static_cast<std::uint8_t>(c));
    }
    Put32(out, 4 * frames);
    const double amplitude = std::pow(10, dbfs / 20);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = i / rate;
        double gain = amplitude;
        if (fade > 0) {
            const double edge = std::min(t, seconds - t) / fade;
            gain *= edge < 1 ? 0.5 - 0.5 * std::cos(Pi * edge) : 1;
        }
        const auto f = static_cast<float>(gain * std::sin(2 * Pi * hz * t));
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, 4);
        Put32(out, bits);
    }
    std::FILE* file = std::fopen(path, "wb");
    const bool ok = file != nullptr && std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return ok && std::fclose(file) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "make" && argc == 8) {
        return Make(argv[2], std::atof(argv[3]), std::atof(argv[4]), std::atof(argv[5]),
                    std::atof(argv[6]), std::atof(argv[7]));
    }
    WavSamples wav;
    if (argc < 3 || !ReadWav(argv[2], wav)) {
        std::fprintf(stderr, "usage: tone_figures make|rms|level|thdn ... (see the source)\n");
        return 2;
    }
    // The first channel, without its first and last 0.1 s.
    std::vector<double> y;
    const std::size_t frames = wav.Samples.size() / static_cast<std::size_t>(wav.Channels);
    for (std::size_t i = 4410; i + 4410 < frames; ++i) {
        y.push_back(wav.Samples[i * static_cast<std::size_t>(wav.Channels)] / 32768.0);
    }
    if (what == "rms") {
        double power = 0;
        for (const double v : y) {
            power += v * v;
        }
        power /= static_cast<double>(y.size());
        std::printf("%.1f\n", power > 0 ? 10 * std::log10(power) : -INFINITY);
        return 0;
    }
    double residual = 0;
    const double amplitude = FitTone(y, 0, y.size(), std::atof(argv[3]), residual);
    if (what == "level" && argc == 5) {
        std::printf("%.4f\n", 20 * std::log10(amplitude) - std::atof(argv[4]));
        return 0;
    }
    if (what == "thdn" && argc == 4) {
        std::printf("%.2f\n", 10 * std::log10(amplitude * amplitude / 2 / residual));
        return 0;
    }
    std::fprintf(stderr, "usage: tone_figures make|rms|level|thdn ... (see the source)\n");
    return 2;
}
