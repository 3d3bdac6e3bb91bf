/*
 * Advances one channel's decoder by a single code: the predictor moves by the current step's
 * difference, and only afterwards does the step index change, for the next code.
 */
#include "ima_adpcm.h"

namespace qvs {

namespace {

constexpr int Clamp(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

} // namespace

void DecodeNibble(ChannelState& state, unsigned code) {
    std::int32_t signedDiff = CodeDifference(StepTable[state.StepIndex], code);
    state.Predictor = static_cast<std::int16_t>(Clamp(state.Predictor + signedDiff, -32768, 32767));
    state.StepIndex =
        static_cast<std::uint8_t>(Clamp(state.StepIndex + IndexTable[code & 15], 0, MaxStepIndex));
}

} // namespace qvs
