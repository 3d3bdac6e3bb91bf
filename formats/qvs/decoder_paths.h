#pragma once

// The decoder's table and its separate paths, so that the tests and the
// benchmark can run each path whatever the CPU would pick.

#include "decoder.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qvs {

// The outcome of one code at one step index: what it adds to the predictor and
// where the step index goes, the latter premultiplied by 16 to be a row offset.
struct DecodeStep {
    std::int32_t Diff;
    std::uint32_t NextRow;
};

constexpr std::array<DecodeStep, (MaxStepIndex + 1) * 16> BuildDecodeTable() {
    std::array<DecodeStep, (MaxStepIndex + 1) * 16> table{};
    for (int index = 0; index <= MaxStepIndex; ++index) {
        for (unsigned code = 0; code < 16; ++code) {
            int next = index + IndexTable[code];
            if (next < 0) {
                next = 0;
            } else if (next > MaxStepIndex) {
                next = MaxStepIndex;
            }
            table[static_cast<std::size_t>(index) * 16 + code] = {
                CodeDifference(StepTable[static_cast<std::size_t>(index)], code),
                static_cast<std::uint32_t>(next) * 16};
        }
    }
    return table;
}

inline constexpr std::array<DecodeStep, (MaxStepIndex + 1)* 16> DecodeTable = BuildDecodeTable();

// A header's step index as a channel starts from: one above the table's end
// would look up outside it, so it is taken as the last.
constexpr int StartStepIndex(std::uint8_t headerIndex) {
    return headerIndex > MaxStepIndex ? MaxStepIndex : headerIndex;
}

// The portable path: one table lookup per code.
void DecodeSliceScalar(const std::uint8_t* data, std::size_t bytes, std::int16_t* samples,
                       StreamState& state);
void DecodeStreamScalar(const std::uint8_t* data, std::int16_t* samples, const SoundHeader& header);

// The vector path needs GCC or Clang function targets. MinGW's compiler does
// not align the stack for spilled 256-bit registers, so there its source is
// assembled with unaligned vector moves (converter/CMakeLists.txt).
#if defined(__x86_64__) && defined(__GNUC__)
#define TAMBRIX_DECODER_AVX2
bool CpuHasAvx2();
// Decodes a group's 16 codes at once with AVX2; only to be called when
// CpuHasAvx2().
void DecodeSliceAvx2(const std::uint8_t* data, std::size_t bytes, std::int16_t* samples,
                     StreamState& state);
void DecodeStreamAvx2(const std::uint8_t* data, std::int16_t* samples, const SoundHeader& header);
#endif

} // namespace qvs
