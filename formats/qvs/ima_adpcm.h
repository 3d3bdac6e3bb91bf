#pragma once

#include <array>
#include <cstdint>

namespace qvs {

// Decoder state of one channel; Predictor is also the last decoded sample.
// StepIndex stays within 0 to 88, the rows of StepTable.
struct ChannelState {
    std::int16_t Predictor;
    std::uint8_t StepIndex;
};

constexpr int MaxStepIndex = 88;

// IMA ADPCM step sizes.
inline constexpr std::array<std::uint16_t, MaxStepIndex + 1> StepTable = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// IMA ADPCM step index adjustment per code.
inline constexpr std::array<std::int8_t, 16> IndexTable = {-1, -1, -1, -1, 2, 4, 6, 8,
                                                           -1, -1, -1, -1, 2, 4, 6, 8};

// What a code adds to the predictor at a given step: the shift-and-add of
// the step's parts, summed in 32 bits, negated for codes 8 to 15.
constexpr std::int32_t CodeDifference(std::uint32_t step, unsigned code) {
    std::uint32_t diff = step >> 3;
    if (code & 4) {
        diff += step;
    }
    if (code & 2) {
        diff += step >> 1;
    }
    if (code & 1) {
        diff += step >> 2;
    }
    auto signedDiff = static_cast<std::int32_t>(diff);
    return (code & 8) ? -signedDiff : signedDiff;
}

// One decoding step, done the plain way: the reference for DecodeStream and
// the step the encoder tracks its state with.
void DecodeNibble(ChannelState& state, unsigned code);

} // namespace qvs
