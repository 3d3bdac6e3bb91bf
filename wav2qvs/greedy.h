#pragma once

#include "ima_adpcm.h"

#include <cstdint>

// The code that brings the decoder nearest to sample from state, the lower
// code on a tie: greedy coding's choice, and the search's path kept alongside.
inline unsigned GreedyCode(const ChannelState& state, std::int32_t sample) {
    unsigned best = 0;
    std::int64_t bestError = -1;
    for (unsigned code = 0; code < 16; ++code) {
        ChannelState next = state;
        DecodeNibble(next, code);
        const std::int64_t error = next.Predictor - sample;
        if (bestError < 0 || error * error < bestError) {
            best = code;
            bestError = error * error;
        }
    }
    return best;
}
