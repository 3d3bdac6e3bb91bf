#pragma once

#include "ima_adpcm.h"

#include <cstdint>

namespace qvs {

// The code that brings the decoder nearest to sample from state, the lower
// code on a tie: greedy coding's choice, and the search's path kept alongside.
// Each code as one number, its distance above the code, so that the least is
// the nearest and of equal distances the lower code: no branch to guess.
inline unsigned GreedyCode(const ChannelState& state, std::int32_t sample) {
    const std::uint32_t step = StepTable[state.StepIndex];
    std::uint32_t best = ~std::uint32_t{0};
    for (unsigned code = 0; code < 16; ++code) {
        std::int32_t next = state.Predictor + CodeDifference(step, code);
        next = next < -32768 ? -32768 : next > 32767 ? 32767 : next;
        const std::int32_t error = next - sample;
        const auto distance = static_cast<std::uint32_t>(error < 0 ? -error : error);
        const std::uint32_t keyed = distance << 4 | code;
        best = keyed < best ? keyed : best;
    }
    return best & 15;
}

} // namespace qvs
