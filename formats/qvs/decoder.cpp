#include "decoder.h"
#include "decoder_paths.h"

#include <cstddef>
#include <cstring>

namespace qvs {

namespace {

// Where the step index goes after the two codes of one data byte, so that the
// decoder's one serial dependency, the step index, moves two codes per lookup.
// Entries are index * 256: the start of that index's row in this table.
constexpr std::array<std::uint16_t, (MaxStepIndex + 1) * 256> BuildPairTable() {
    std::array<std::uint16_t, (MaxStepIndex + 1) * 256> table{};
    for (std::uint32_t index = 0; index <= MaxStepIndex; ++index) {
        for (std::uint32_t pair = 0; pair < 256; ++pair) {
            std::uint32_t middle = DecodeTable[index * 16 + (pair & 15)].NextRow;
            std::uint32_t next = DecodeTable[middle + (pair >> 4)].NextRow / 16;
            table[index * 256 + pair] = static_cast<std::uint16_t>(next * 256);
        }
    }
    return table;
}

constexpr std::array<std::uint16_t, (MaxStepIndex + 1)* 256> PairTable = BuildPairTable();

struct FastState {
    std::int32_t Predictor;
    std::uint32_t PairRow;
};

FastState ToFast(const ChannelState& state) {
    return {state.Predictor, static_cast<std::uint32_t>(state.StepIndex) * 256};
}

ChannelState FromFast(const FastState& state) {
    return {static_cast<std::int16_t>(state.Predictor),
            static_cast<std::uint8_t>(state.PairRow / 256)};
}

// How the portable path takes the clamp. A branch that is rarely taken keeps
// it off the predictor's dependency chain, which suits sound that seldom
// reaches the limits; where they are reached all the time (loud or noisy
// sound) such a branch is mispredicted, and plain minimum and maximum, which
// compilers make conditional moves, are faster.
enum class ClampBy { Branch, Select };

// Groups of a block; each block starts with the branch and turns to the
// selects for its rest once the clamps have acted this often.
constexpr std::size_t ClampBlockGroups = 64;
constexpr unsigned SelectFrom = 3;

template <ClampBy How> inline std::int32_t AddClamped(std::int32_t predictor, std::int32_t diff,
                                                   unsigned& clamped) {
    const std::int32_t sum = predictor + diff;
    if constexpr (How == ClampBy::Branch) {
        if (__builtin_expect(static_cast<std::uint32_t>(sum + 32768) > 65535, 0)) {
            ++clamped;
            return sum < 0 ? -32768 : 32767;
        }
        return sum;
    } else {
        const std::int32_t raised = sum < -32768 ? -32768 : sum;
        return raised > 32767 ? 32767 : raised;
    }
}

// Decodes the two codes of one byte of one channel, writing every other sample.
template <ClampBy How>
inline void DecodeByte(std::uint32_t pair, FastState& s, std::int16_t* out, unsigned& clamped) {
    const DecodeStep& first = DecodeTable[s.PairRow / 16 + (pair & 15)];
    const DecodeStep& second = DecodeTable[first.NextRow + (pair >> 4)];
    s.PairRow = PairTable[s.PairRow + pair];
    s.Predictor = AddClamped<How>(s.Predictor, first.Diff, clamped);
    out[0] = static_cast<std::int16_t>(s.Predictor);
    s.Predictor = AddClamped<How>(s.Predictor, second.Diff, clamped);
    out[2] = static_cast<std::int16_t>(s.Predictor);
}

// Decodes one whole group into 16 samples.
template <ClampBy How>
inline void DecodeGroup(const std::uint8_t* group, FastState& l, FastState& r, std::int16_t* out,
                        unsigned& clamped) {
    for (std::size_t j = 0; j < 4; ++j) {
        DecodeByte<How>(group[j], l, out + 4 * j, clamped);
        DecodeByte<How>(group[4 + j], r, out + 4 * j + 1, clamped);
    }
}

} // namespace

StreamState StreamStart(const SoundHeader& header) {
    return {
        {header.LeftPredictor, static_cast<std::uint8_t>(StartStepIndex(header.LeftStepIndex))},
        {header.RightPredictor, static_cast<std::uint8_t>(StartStepIndex(header.RightStepIndex))}};
}

void DecodeSliceScalar(const std::uint8_t* data, std::size_t bytes, std::int16_t* samples,
                       StreamState& state) {
    FastState left = ToFast(state.Left);
    FastState right = ToFast(state.Right);
    std::size_t groups = bytes / 8;
    while (groups > 0) {
        const std::size_t count = groups < ClampBlockGroups ? groups : ClampBlockGroups;
        unsigned clamped = 0;
        std::size_t g = 0;
        for (; g < count && clamped < SelectFrom; ++g) {
            DecodeGroup<ClampBy::Branch>(data + 8 * g, left, right, samples + 16 * g, clamped);
        }
        for (; g < count; ++g) {
            DecodeGroup<ClampBy::Select>(data + 8 * g, left, right, samples + 16 * g, clamped);
        }
        data += 8 * count;
        samples += 16 * count;
        groups -= count;
    }
    std::size_t rest = bytes % 8;
    if (rest > 0) {
        // The incomplete last group: decode a whole one, keep what is wanted.
        std::uint8_t last[8] = {};
        std::memcpy(last, data, rest);
        std::int16_t whole[16];
        unsigned clamped = 0;
        DecodeGroup<ClampBy::Select>(last, left, right, whole, clamped);
        std::memcpy(samples, whole, 2 * rest * sizeof whole[0]);
    }
    state = {FromFast(left), FromFast(right)};
}

namespace {

std::size_t StreamBytes(const SoundHeader& header) {
    return header.DataBytes > 0 ? static_cast<std::size_t>(header.DataBytes) : 0;
}

} // namespace

void DecodeStreamScalar(const std::uint8_t* data, std::int16_t* samples,
                        const SoundHeader& header) {
    StreamState state = StreamStart(header);
    DecodeSliceScalar(data, StreamBytes(header), samples, state);
}

#ifdef TAMBRIX_DECODER_AVX2
void DecodeStreamAvx2(const std::uint8_t* data, std::int16_t* samples, const SoundHeader& header) {
    StreamState state = StreamStart(header);
    DecodeSliceAvx2(data, StreamBytes(header), samples, state);
}
#endif

void DecodeSlice(const std::uint8_t* data, std::size_t bytes, std::int16_t* samples,
                 StreamState& state) {
#ifdef TAMBRIX_DECODER_AVX2
    if (CpuHasAvx2()) {
        DecodeSliceAvx2(data, bytes, samples, state);
        return;
    }
#endif
    DecodeSliceScalar(data, bytes, samples, state);
}

void DecodeStream(const std::uint8_t* data, std::int16_t* samples, const SoundHeader& header) {
    StreamState state = StreamStart(header);
    DecodeSlice(data, StreamBytes(header), samples, state);
}

} // namespace qvs
