// The AVX2 path. Both updates of a code are clamped adds, x -> min(max(x + a,
// lo), hi), and such maps compose into another of the same form. So the 16
// step indices of a group come at once: as running sums of the adjustments,
// or as the prefix composition of the clamped adds in doubling steps. The
// predictors likewise, against the 16-bit range. The serial work left between
// groups is adding (or applying) the group's totals to each channel's state.
// Which of the two forms a block takes follows how often the clamps acted in
// the block before it.

#include "decoder_paths.h"

#ifdef TAMBRIX_DECODER_AVX2

#include <immintrin.h>

#include <cstring>

namespace qvs {

#define TAMBRIX_AVX2 __attribute__((target("avx2")))

namespace {

// Both differences of one data byte's two codes, by step index and byte, so
// that one lookup serves two codes.
struct PairDiff {
    std::int32_t First;
    std::int32_t Second;
};

constexpr std::array<PairDiff, (MaxStepIndex + 1) * 256> BuildPairDiffs() {
    std::array<PairDiff, (MaxStepIndex + 1) * 256> table{};
    for (std::size_t index = 0; index <= MaxStepIndex; ++index) {
        for (std::size_t pair = 0; pair < 256; ++pair) {
            const DecodeStep& first = DecodeTable[index * 16 + (pair & 15)];
            const DecodeStep& second = DecodeTable[first.NextRow + (pair >> 4)];
            table[index * 256 + pair] = {first.Diff, second.Diff};
        }
    }
    return table;
}

constexpr std::array<PairDiff, (MaxStepIndex + 1)* 256> PairDiffs = BuildPairDiffs();

// Two table entries by plain loads: no gather, no microcode.
TAMBRIX_AVX2 inline __m128i PairsAt(std::uint64_t first, std::uint64_t second) {
    const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&PairDiffs[first]));
    return _mm_castpd_si128(
        _mm_loadh_pd(_mm_castsi128_pd(low), reinterpret_cast<const double*>(&PairDiffs[second])));
}

// One clamped add per vector element.
struct Clamps {
    __m256i Add;
    __m256i Low;
    __m256i High;
};

// Shifts each 128-bit half up by Bytes, filling with the identity map, so that
// element k gets the map of element k - Bytes / width.
template <int Bytes> TAMBRIX_AVX2 inline Clamps ShiftUp(const Clamps& c, const Clamps& identity) {
    return {_mm256_alignr_epi8(c.Add, identity.Add, 16 - Bytes),
            _mm256_alignr_epi8(c.Low, identity.Low, 16 - Bytes),
            _mm256_alignr_epi8(c.High, identity.High, 16 - Bytes)};
}

// first, then second. Where Low ends above High the map is constant, High,
// which applying it gives without putting the bounds in order.
TAMBRIX_AVX2 inline Clamps Then16(const Clamps& first, const Clamps& second) {
    return {_mm256_add_epi16(first.Add, second.Add),
            _mm256_max_epi16(_mm256_add_epi16(first.Low, second.Add), second.Low),
            _mm256_min_epi16(_mm256_max_epi16(_mm256_add_epi16(first.High, second.Add), second.Low),
                             second.High)};
}

TAMBRIX_AVX2 inline Clamps Then32(const Clamps& first, const Clamps& second) {
    return {_mm256_add_epi32(first.Add, second.Add),
            _mm256_max_epi32(_mm256_add_epi32(first.Low, second.Add), second.Low),
            _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(first.High, second.Add), second.Low),
                             second.High)};
}

TAMBRIX_AVX2 inline __m256i Apply16(const Clamps& c, __m256i x) {
    return _mm256_min_epi16(_mm256_max_epi16(_mm256_add_epi16(x, c.Add), c.Low), c.High);
}

TAMBRIX_AVX2 inline __m256i Apply32(const Clamps& c, __m256i x) {
    return _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(x, c.Add), c.Low), c.High);
}

// The exact predictor maps of four codes per half, composed from the first.
TAMBRIX_AVX2 inline Clamps PredictorPrefix(__m256i diffs) {
    const Clamps identity{_mm256_setzero_si256(), _mm256_set1_epi32(-(1 << 30)),
                          _mm256_set1_epi32(1 << 30)};
    Clamps c{diffs, _mm256_set1_epi32(-32768), _mm256_set1_epi32(32767)};
    c = Then32(ShiftUp<4>(c, identity), c);
    return Then32(ShiftUp<8>(c, identity), c);
}

struct Predictors {
    __m256i First;
    __m256i Second;
};

// The exact compositions of a group's predictors and step indices.
TAMBRIX_AVX2 inline Predictors ExactPredictors(__m256i diffs0, __m256i diffs1, __m256i start) {
    const __m256i first = Apply32(PredictorPrefix(diffs0), start);
    return {first, Apply32(PredictorPrefix(diffs1), _mm256_shuffle_epi32(first, 0xff))};
}

TAMBRIX_AVX2 inline __m256i ExactIndices(__m256i adjust, __m256i start) {
    // The identity's bounds lie far enough out that no sum in reach of them
    // can pass them.
    const Clamps identity{_mm256_setzero_si256(), _mm256_set1_epi16(-1000),
                          _mm256_set1_epi16(1000)};
    Clamps index{adjust, _mm256_setzero_si256(), _mm256_set1_epi16(MaxStepIndex)};
    index = Then16(ShiftUp<2>(index, identity), index);
    index = Then16(ShiftUp<4>(index, identity), index);
    index = Then16(ShiftUp<8>(index, identity), index);
    return Apply16(index, start);
}

// The same, for a checked group whose sums left the range: out of the hot
// loop, so that their constants do not crowd its registers.
__attribute__((noinline, cold)) TAMBRIX_AVX2 Predictors
ExactPredictorsCold(__m256i diffs0, __m256i diffs1, __m256i start) {
    return ExactPredictors(diffs0, diffs1, start);
}

__attribute__((noinline, cold)) TAMBRIX_AVX2 __m256i ExactIndicesCold(__m256i adjust,
                                                                      __m256i start) {
    return ExactIndices(adjust, start);
}

struct VectorState {
    // Each channel's step index in all eight 16-bit elements of its half.
    __m256i Index;
    // Each channel's predictor in all four 32-bit elements of its half.
    __m256i Predictor;
};

// Groups per pass: the rows of one block stay in the first-level cache.
constexpr std::size_t BlockGroups = 32;

TAMBRIX_AVX2 inline __m256i Halves16(int left, int right) {
    return _mm256_setr_m128i(_mm_set1_epi16(static_cast<short>(left)),
                             _mm_set1_epi16(static_cast<short>(right)));
}

// What a pass saw of the clamps: checked, the groups where one acted; exact,
// the least and greatest values that came out (a value at a limit means a
// clamp may have acted).
struct Limits {
    unsigned Clamped;
    __m256i Low;
    __m256i High;
};

// How a pass takes a group: checking the running sums and composing exactly
// only where they leave the range, or composing exactly at once. The first
// wins where the clamps rarely act, the second where they act in many groups,
// as in loud or noisy sound, because it has no branch to mispredict.
enum class Pass { Checked, Exact };

// The first pass over a group: its step indices, and from them the rows of
// PairDiffs that its bytes need, left bytes 0 to 3 then right ones. Counts in
// clamped the groups where a clamp acts (or may: an index at 0 or 88).
template <Pass How>
TAMBRIX_AVX2 inline __m256i PairRows(const std::uint8_t* group, __m256i& stepIndex,
                                     Limits& seen) {
    // Codes 0 to 7 of the left word, then of the right one, a byte each.
    const __m128i nibble = _mm_set1_epi8(15);
    const __m128i bytes = _mm_loadu_si64(group);
    const __m128i codes8 = _mm_unpacklo_epi8(_mm_and_si128(bytes, nibble),
                                             _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble));
    const __m128i indexTable = _mm_loadu_si128(reinterpret_cast<const __m128i*>(IndexTable.data()));

    // Step indices, 16 bits, one channel per half.
    const __m256i adjust = _mm256_cvtepi8_epi16(_mm_shuffle_epi8(indexTable, codes8));
    const __m256i top = _mm256_set1_epi16(MaxStepIndex);
    __m256i after;
    if constexpr (How == Pass::Checked) {
        // When no running sum leaves 0 to 88 no clamp acts.
        __m256i indexSums = _mm256_add_epi16(adjust, _mm256_slli_si256(adjust, 2));
        indexSums = _mm256_add_epi16(indexSums, _mm256_slli_si256(indexSums, 4));
        indexSums = _mm256_add_epi16(indexSums, _mm256_slli_si256(indexSums, 8));
        after = _mm256_add_epi16(stepIndex, indexSums);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_min_epu16(after, top), after)) != -1) {
            after = ExactIndicesCold(adjust, stepIndex);
            ++seen.Clamped;
        }
    } else {
        after = ExactIndices(adjust, stepIndex);
        seen.Low = _mm256_min_epi16(seen.Low, after);
        seen.High = _mm256_max_epi16(seen.High, after);
    }
    const __m256i before = _mm256_alignr_epi8(after, stepIndex, 14);
    stepIndex = _mm256_shuffle_epi8(after, _mm256_set1_epi16(0x0f0e));

    // The differences of both codes of each byte, from the step index before
    // its first code: 32 bits each, codes 0 to 3 of each channel in one
    // vector, 4 to 7 in the other.
    return _mm256_or_si256(
        _mm256_slli_epi32(_mm256_and_si256(before, _mm256_set1_epi32(0xffff)), 8),
        _mm256_cvtepu8_epi32(bytes));
}

// The second pass over a group: its differences and predictors, with the rows
// the first pass left in memory, so that the lookups wait on nothing. Counts
// in clamped the groups where a clamp acts (or may: a sample at a limit).
template <Pass How>
TAMBRIX_AVX2 inline void DecodePredictors(const std::uint32_t* rows, std::int16_t* out,
                                          __m256i& predictor, Limits& seen) {
    // Each row is a 32-bit value; two of them are read at once as one 64-bit
    // value, the first in its low half, which holds on little-endian x86 only.
    std::uint64_t left01;
    std::uint64_t left23;
    std::uint64_t right01;
    std::uint64_t right23;
    std::memcpy(&left01, rows, 8);
    std::memcpy(&left23, rows + 2, 8);
    std::memcpy(&right01, rows + 4, 8);
    std::memcpy(&right23, rows + 6, 8);
    const __m128i left0 = PairsAt(left01 & 0xffffffff, left01 >> 32);
    const __m128i right0 = PairsAt(right01 & 0xffffffff, right01 >> 32);
    const __m128i left1 = PairsAt(left23 & 0xffffffff, left23 >> 32);
    const __m128i right1 = PairsAt(right23 & 0xffffffff, right23 >> 32);
    const __m256i diffs0 = _mm256_setr_m128i(left0, right0);
    const __m256i diffs1 = _mm256_setr_m128i(left1, right1);

    __m256i first;
    __m256i second;
    if constexpr (How == Pass::Checked) {
        // When no running sum leaves the 16-bit range no clamp acts.
        __m256i sums0 = _mm256_add_epi32(diffs0, _mm256_slli_si256(diffs0, 4));
        sums0 = _mm256_add_epi32(sums0, _mm256_slli_si256(sums0, 8));
        __m256i sums1 = _mm256_add_epi32(diffs1, _mm256_slli_si256(diffs1, 4));
        sums1 = _mm256_add_epi32(sums1, _mm256_slli_si256(sums1, 8));
        first = _mm256_add_epi32(predictor, sums0);
        second = _mm256_add_epi32(_mm256_shuffle_epi32(first, 0xff), sums1);
        const __m256i bias = _mm256_set1_epi32(0x8000);
        const __m256i outside =
            _mm256_or_si256(_mm256_add_epi32(first, bias), _mm256_add_epi32(second, bias));
        if (!_mm256_testz_si256(outside, _mm256_set1_epi32(-65536))) {
            const Predictors exact = ExactPredictorsCold(diffs0, diffs1, predictor);
            first = exact.First;
            second = exact.Second;
            ++seen.Clamped;
        }
    } else {
        const Predictors exact = ExactPredictors(diffs0, diffs1, predictor);
        first = exact.First;
        second = exact.Second;
    }
    predictor = _mm256_shuffle_epi32(second, 0xff);

    // Left 0 to 7 | right 0 to 7, then interleaved.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(first, second), 0xd8);
    if constexpr (How == Pass::Exact) {
        seen.Low = _mm256_min_epi16(seen.Low, packed);
        seen.High = _mm256_max_epi16(seen.High, packed);
    }
    const __m256i interleave =
        _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10,
                         11, 4, 5, 12, 13, 6, 7, 14, 15);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_shuffle_epi8(packed, interleave));
}

// The step indices of two groups at once for an exact block, as 8-bit clamped
// adds: one channel's 16 codes per half, composed in four doubling steps, so
// that each step serves twice as many codes as in 16 bits. Sums of up to 16
// adjustments of -1 to 8 fit 8 bits but for the one of sixteen 8s, which
// saturates at 127 (that map is the constant 88 by then anyway); a Low that
// saturates still lies above every High, so the map stays the constant it is.
struct Clamps8 {
    __m256i Add;
    __m256i Low;
    __m256i High;
};

TAMBRIX_AVX2 inline Clamps8 Then8(const Clamps8& first, const Clamps8& second) {
    return {_mm256_adds_epi8(first.Add, second.Add),
            _mm256_max_epi8(_mm256_adds_epi8(first.Low, second.Add), second.Low),
            _mm256_min_epi8(_mm256_max_epi8(_mm256_adds_epi8(first.High, second.Add), second.Low),
                            second.High)};
}

template <int Bytes>
TAMBRIX_AVX2 inline Clamps8 ShiftUp8(const Clamps8& c, const Clamps8& identity) {
    return {_mm256_alignr_epi8(c.Add, identity.Add, 16 - Bytes),
            _mm256_alignr_epi8(c.Low, identity.Low, 16 - Bytes),
            _mm256_alignr_epi8(c.High, identity.High, 16 - Bytes)};
}

// Rows of two groups from their 16 bytes; stepIndex holds each channel's step
// index in every byte of its half, before and after.
TAMBRIX_AVX2 inline void PairRowsTwo(const std::uint8_t* groups, __m256i& stepIndex,
                                     Limits& seen, std::uint32_t (*rows)[8]) {
    // The left bytes of both groups, then the right ones; then codes 0 to 7
    // of each group's word, a byte each: left codes | right codes.
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(groups));
    const __m128i bytes =
        _mm_shuffle_epi8(raw, _mm_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15));
    const __m128i nibble = _mm_set1_epi8(15);
    const __m128i low = _mm_and_si128(bytes, nibble);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
    const __m256i codes =
        _mm256_setr_m128i(_mm_unpacklo_epi8(low, high), _mm_unpackhi_epi8(low, high));
    const __m256i indexTable = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(IndexTable.data())));

    const Clamps8 identity{_mm256_setzero_si256(), _mm256_set1_epi8(-128),
                           _mm256_set1_epi8(127)};
    Clamps8 index{_mm256_shuffle_epi8(indexTable, codes), _mm256_setzero_si256(),
                  _mm256_set1_epi8(MaxStepIndex)};
    index = Then8(ShiftUp8<1>(index, identity), index);
    index = Then8(ShiftUp8<2>(index, identity), index);
    index = Then8(ShiftUp8<4>(index, identity), index);
    index = Then8(ShiftUp8<8>(index, identity), index);
    const __m256i after = _mm256_min_epi8(
        _mm256_max_epi8(_mm256_adds_epi8(stepIndex, index.Add), index.Low), index.High);
    const __m256i before = _mm256_alignr_epi8(after, stepIndex, 15);
    stepIndex = _mm256_shuffle_epi8(after, _mm256_set1_epi8(15));
    seen.Low = _mm256_min_epu8(seen.Low, after);
    seen.High = _mm256_max_epu8(seen.High, after);

    // Each row: the step index before a byte's first code, times 256, plus
    // the byte; codes 0, 2, 4 and 6 of a group lie at even places.
    const __m256i first = _mm256_shuffle_epi8(
        before, _mm256_setr_epi8(-1, 0, -1, -1, -1, 2, -1, -1, -1, 4, -1, -1, -1, 6, -1, -1, -1, 0,
                                 -1, -1, -1, 2, -1, -1, -1, 4, -1, -1, -1, 6, -1, -1));
    const __m256i second = _mm256_shuffle_epi8(
        before, _mm256_setr_epi8(-1, 8, -1, -1, -1, 10, -1, -1, -1, 12, -1, -1, -1, 14, -1, -1, -1,
                                 8, -1, -1, -1, 10, -1, -1, -1, 12, -1, -1, -1, 14, -1, -1));
    _mm256_store_si256(reinterpret_cast<__m256i*>(rows[0]),
                       _mm256_or_si256(first, _mm256_cvtepu8_epi32(raw)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(rows[1]),
                       _mm256_or_si256(second, _mm256_cvtepu8_epi32(_mm_srli_si128(raw, 8))));
}

// A checked block in which two groups or more met a clamp is followed by an
// exact one; an exact block in which no value reached a limit, by a checked
// one. Sound tends to stay loud or quiet for longer than a block.
constexpr unsigned ExactFrom = 2;

struct Modes {
    bool ExactIndices = false;
    bool ExactPredictors = false;
};

TAMBRIX_AVX2 inline void PairRowsBlock(const std::uint8_t* data, std::size_t count,
                                       std::uint32_t (*rows)[8], __m256i& stepIndex, bool& exact) {
    Limits seen{0, _mm256_set1_epi16(MaxStepIndex), _mm256_setzero_si256()};
    if (exact) {
        // Two groups at a time in 8 bits, an odd last one in 16.
        Limits seen8{0, _mm256_set1_epi8(MaxStepIndex), _mm256_setzero_si256()};
        __m256i index8 = _mm256_packus_epi16(stepIndex, stepIndex);
        std::size_t g = 0;
        for (; g + 2 <= count; g += 2) {
            PairRowsTwo(data + 8 * g, index8, seen8, rows + g);
        }
        stepIndex = _mm256_and_si256(index8, _mm256_set1_epi16(0xff));
        if (g < count) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(rows[g]),
                               PairRows<Pass::Exact>(data + 8 * g, stepIndex, seen));
        }
        const __m256i reached = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi16(seen.Low, _mm256_setzero_si256()),
                            _mm256_cmpeq_epi16(seen.High, _mm256_set1_epi16(MaxStepIndex))),
            _mm256_or_si256(_mm256_cmpeq_epi8(seen8.Low, _mm256_setzero_si256()),
                            _mm256_cmpeq_epi8(seen8.High, _mm256_set1_epi8(MaxStepIndex))));
        exact = _mm256_testz_si256(reached, reached) == 0;
    } else {
        for (std::size_t g = 0; g < count; ++g) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(rows[g]),
                               PairRows<Pass::Checked>(data + 8 * g, stepIndex, seen));
        }
        exact = seen.Clamped >= ExactFrom;
    }
}

TAMBRIX_AVX2 inline void PredictorsBlock(const std::uint32_t (*rows)[8], std::size_t count,
                                         std::int16_t* samples, __m256i& predictor, bool& exact) {
    Limits seen{0, _mm256_set1_epi16(32767), _mm256_set1_epi16(-32768)};
    if (exact) {
        for (std::size_t g = 0; g < count; ++g) {
            DecodePredictors<Pass::Exact>(rows[g], samples + 16 * g, predictor, seen);
        }
        const __m256i reached =
            _mm256_or_si256(_mm256_cmpeq_epi16(seen.Low, _mm256_set1_epi16(-32768)),
                            _mm256_cmpeq_epi16(seen.High, _mm256_set1_epi16(32767)));
        exact = _mm256_testz_si256(reached, reached) == 0;
    } else {
        for (std::size_t g = 0; g < count; ++g) {
            DecodePredictors<Pass::Checked>(rows[g], samples + 16 * g, predictor, seen);
        }
        exact = seen.Clamped >= ExactFrom;
    }
}

} // namespace

bool CpuHasAvx2() {
    return __builtin_cpu_supports("avx2") != 0;
}

TAMBRIX_AVX2 void DecodeSliceAvx2(const std::uint8_t* data, std::size_t bytes,
                                  std::int16_t* samples, StreamState& carry) {
    VectorState state{Halves16(carry.Left.StepIndex, carry.Right.StepIndex),
                      _mm256_setr_m128i(_mm_set1_epi32(carry.Left.Predictor),
                                        _mm_set1_epi32(carry.Right.Predictor))};
    alignas(32) std::uint32_t rows[BlockGroups][8];
    // Each slice starts checked; the modes then follow the sound.
    Modes modes;
    std::size_t groups = bytes / 8;
    while (groups > 0) {
        const std::size_t count = groups < BlockGroups ? groups : BlockGroups;
        PairRowsBlock(data, count, rows, state.Index, modes.ExactIndices);
        PredictorsBlock(rows, count, samples, state.Predictor, modes.ExactPredictors);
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
        Limits seen{0, _mm256_setzero_si256(), _mm256_setzero_si256()};
        _mm256_store_si256(reinterpret_cast<__m256i*>(rows[0]),
                           PairRows<Pass::Exact>(last, state.Index, seen));
        DecodePredictors<Pass::Exact>(rows[0], whole, state.Predictor, seen);
        std::memcpy(samples, whole, 2 * rest * sizeof whole[0]);
    }
    // Every element of a channel's half holds its state.
    carry.Left = {static_cast<std::int16_t>(_mm256_extract_epi32(state.Predictor, 0)),
                  static_cast<std::uint8_t>(_mm256_extract_epi16(state.Index, 0))};
    carry.Right = {static_cast<std::int16_t>(_mm256_extract_epi32(state.Predictor, 4)),
                   static_cast<std::uint8_t>(_mm256_extract_epi16(state.Index, 8))};
}

} // namespace qvs

#endif
