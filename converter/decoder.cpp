/*
 * Expands 4-bit codes into interleaved 16-bit stereo samples, each code moving a predictor and the
 * step index that scales the next move. DecodeStream starts one state per channel from the header
 * and carries both through the data, looking codes up in a table built at compile time.
 * DecodeNibble does the same arithmetic directly, so a change to the step rule belongs in both
 * places.
 */
#include "decoder.h"

#include <cstddef>
#include <cstring>

namespace {

// The outcome of one code at one step index: what it adds to the predictor and
// where the step index goes, the latter premultiplied by 16 to be a row offset.
struct DecodeStep {
    std::int32_t Diff;
    std::uint32_t NextRow;
};

constexpr int Clamp(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

// Bit 8 of a code is the sign, the lower three add fractions of the step: with step 16, code 5
// gives 2 + 16 + 4 = 22 and code 13 gives -22.
constexpr std::array<DecodeStep, (MaxStepIndex + 1) * 16> BuildDecodeTable() {
    std::array<DecodeStep, (MaxStepIndex + 1) * 16> table{};
    for (int index = 0; index <= MaxStepIndex; ++index) {
        for (unsigned code = 0; code < 16; ++code) {
            std::uint32_t step = StepTable[static_cast<std::size_t>(index)];
            // Each shift rounds down separately, so the sum cannot be folded into one product:
            // step 7 with code 7 gives 0 + 7 + 3 + 1 = 11, not 7 * 15 / 8 = 13.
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
            std::int32_t signedDiff = static_cast<std::int32_t>(diff);
            // Clamping here keeps every NextRow inside the table, so DecodeGroup needs no bounds
            // check.
            int next = Clamp(index + IndexTable[code], 0, MaxStepIndex);
            table[static_cast<std::size_t>(index) * 16 + code] = {
                (code & 8) ? -signedDiff : signedDiff, static_cast<std::uint32_t>(next) * 16};
        }
    }
    return table;
}

constexpr std::array<DecodeStep, (MaxStepIndex + 1) * 16> DecodeTable = BuildDecodeTable();

std::uint32_t Load32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

std::int32_t ClampSample(std::int32_t value) {
    return value < -32768 ? -32768 : value > 32767 ? 32767 : value;
}

// Predictor is wider than a sample so that a sum can overshoot before ClampSample limits it.
struct FastState {
    std::int32_t Predictor;
    std::uint32_t Row;
};

FastState StartState(std::int16_t predictor, std::uint8_t stepIndex) {
    // An index above the table's end would look up outside StepTable.
    std::uint32_t index = stepIndex > MaxStepIndex ? MaxStepIndex : stepIndex;
    return {predictor, index * 16};
}

// Decodes one group into count samples (16 for a whole group).
inline void DecodeGroup(std::uint32_t left, std::uint32_t right, FastState& l, FastState& r,
                        std::int16_t* out, std::size_t count) {
    // Codes are taken lowest bits first, one per channel in each pass; count must be even and at
    // most 16, since each word holds eight codes.
    for (std::size_t k = 0; k < count; k += 2) {
        const DecodeStep& a = DecodeTable[l.Row + (left & 15)];
        const DecodeStep& b = DecodeTable[r.Row + (right & 15)];
        left >>= 4;
        right >>= 4;
        l.Predictor = ClampSample(l.Predictor + a.Diff);
        r.Predictor = ClampSample(r.Predictor + b.Diff);
        l.Row = a.NextRow;
        r.Row = b.NextRow;
        out[k] = static_cast<std::int16_t>(l.Predictor);
        out[k + 1] = static_cast<std::int16_t>(r.Predictor);
    }
}

} // namespace

void DecodeNibble(ChannelState& state, unsigned code) {
    std::uint32_t step = StepTable[state.StepIndex];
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
    std::int32_t signedDiff = static_cast<std::int32_t>(diff);
    if (code & 8) {
        signedDiff = -signedDiff;
    }
    state.Predictor = static_cast<std::int16_t>(ClampSample(state.Predictor + signedDiff));
    state.StepIndex = static_cast<std::uint8_t>(
        Clamp(state.StepIndex + IndexTable[code & 15], 0, MaxStepIndex));
}

// Writes two samples per data byte, so 10 bytes need room for 20. A negative DataBytes counts as
// empty.
void DecodeStream(const std::uint8_t* data, std::int16_t* samples, const SoundHeader& header) {
    std::size_t dataBytes = header.DataBytes > 0 ? static_cast<std::size_t>(header.DataBytes) : 0;
    FastState left = StartState(header.LeftPredictor, header.LeftStepIndex);
    FastState right = StartState(header.RightPredictor, header.RightStepIndex);
    std::size_t groups = dataBytes / 8;
    for (std::size_t g = 0; g < groups; ++g) {
        DecodeGroup(Load32(data), Load32(data + 4), left, right, samples, 16);
        data += 8;
        samples += 16;
    }
    std::size_t rest = dataBytes % 8;
    if (rest > 0) {
        // The zeroed copy keeps Load32 from reading past the data's end.
        std::uint8_t last[8] = {};
        std::memcpy(last, data, rest);
        DecodeGroup(Load32(last), Load32(last + 4), left, right, samples, 2 * rest);
    }
}
