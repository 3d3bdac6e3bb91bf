#pragma once

// The three kinds of codes the benchmarks decode: a quiet chord, the same
// chord driven past full scale so that the clamps act, and uniform random
// codes (noise, percussion).

#include "decoder.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace qvs {

inline unsigned EncodeSample(ChannelState& state, int sample) {
    int step = StepTable[state.StepIndex];
    int diff = sample - state.Predictor;
    unsigned code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    if (diff >= step) {
        code |= 4;
        diff -= step;
    }
    if (diff >= step >> 1) {
        code |= 2;
        diff -= step >> 1;
    }
    if (diff >= step >> 2) {
        code |= 1;
    }
    DecodeNibble(state, code);
    return code;
}

enum class Kind { Quiet, Loud, Random };

// A three-note chord on the left, the same an octave up on the right, each
// note at the given amplitude; the sum is cut at full scale.
inline std::vector<std::uint8_t> EncodedChord(double amplitude, std::size_t bytes) {
    std::vector<std::uint8_t> data(bytes / 8 * 8);
    ChannelState left{0, 0};
    ChannelState right{0, 0};
    const double notes[] = {261.63, 329.63, 392.0};
    auto clip = [](double s) {
        return static_cast<int>(s < -32768 ? -32768 : s > 32767 ? 32767 : s);
    };
    std::size_t frame = 0;
    for (std::size_t g = 0; g < data.size(); g += 8) {
        std::uint32_t words[2] = {0, 0};
        for (unsigned k = 0; k < 8; ++k, ++frame) {
            double l = 0;
            double r = 0;
            for (double f : notes) {
                l += std::sin(2 * M_PI * f * static_cast<double>(frame) / 44100);
                r += std::sin(4 * M_PI * f * static_cast<double>(frame) / 44100);
            }
            words[0] |= EncodeSample(left, clip(amplitude * l)) << (4 * k);
            words[1] |= EncodeSample(right, clip(amplitude * r)) << (4 * k);
        }
        for (unsigned b = 0; b < 4; ++b) {
            data[g + b] = static_cast<std::uint8_t>(words[0] >> (8 * b));
            data[g + 4 + b] = static_cast<std::uint8_t>(words[1] >> (8 * b));
        }
    }
    return data;
}

// bytes of data of one kind (whole groups for the chords).
inline std::vector<std::uint8_t> SoundData(Kind kind, std::size_t bytes) {
    if (kind == Kind::Quiet) {
        return EncodedChord(9000, bytes);
    }
    if (kind == Kind::Loud) {
        return EncodedChord(30000, bytes);
    }
    std::vector<std::uint8_t> data(bytes);
    std::mt19937 random(11);
    for (auto& b : data) {
        b = static_cast<std::uint8_t>(random());
    }
    return data;
}

} // namespace qvs
