#pragma once

#include "ima_adpcm.h"

#include <cstdint>

// The code that brings the decoder nearest to sample from state, the lower
// code on a tie: greedy coding's choice, and the search's path kept alongside.
inline unsigned GreedyCode(const ChannelState& state, std::int32_t sample) {
    const std::uint32_t step = StepTable[state.StepIndex];
    unsigned best = 0;
    std::int64_t bestError = -1;
    for (unsigned code = 0; code < 16; ++code) {
        std::int32_t next = state.Predictor + CodeDifference(step, code);
        next = next < -32768 ? -32768 : next > 32767 ? 32767 : next;
        const std::int64_t error = next - sample;
        if (bestError < 0 || error * error < bestError) {
            best = code;
            bestError = error * error;
        }
    }
    return best;
}
