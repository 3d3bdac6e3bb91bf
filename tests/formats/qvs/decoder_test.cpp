#include "decoder.h"
#include "decoder_paths.h"
#include "qvs_fixture.h"
#include "reference_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace qvs;

namespace {

SoundHeader StartHeader(std::int16_t left, std::uint8_t leftIndex, std::int16_t right,
                        std::uint8_t rightIndex, std::size_t dataBytes) {
    SoundHeader header{};
    header.DataBytes = static_cast<std::int32_t>(dataBytes);
    header.PcmBytes = 4 * header.DataBytes;
    header.LeftPredictor = left;
    header.LeftStepIndex = leftIndex;
    header.RightPredictor = right;
    header.RightStepIndex = rightIndex;
    return header;
}

struct NibbleCase {
    std::int16_t Predictor;
    std::uint8_t Index;
    unsigned Code;
    std::int16_t NewPredictor;
    std::uint8_t NewIndex;
};

TEST(DecodeNibble, StepsAndClamps) {
    const NibbleCase cases[] = {
        {5, 0, 0, 5, 0},             // 7 >> 3 is 0: nothing moves
        {5, 0, 3, 5 + 0 + 3 + 1, 0}, // codes 0 to 3 keep index 0
        {100, 0, 1, 101, 0},
        {-100, 0, 9, -101, 0},
        {0, 9, 7, 17 + 8 + 4 + 2, 17}, // step 17: 17 + 8 + 4 + 2
        {0, 9, 15, -(17 + 8 + 4 + 2), 17},
        {32767, 88, 7, 32767, 88},    // both clamped at the top
        {-32768, 88, 15, -32768, 88}, // predictor clamped at the bottom
        {32000, 60, 4, 32767, 62},
        {0, 85, 7, 32767, 88},
        {0, 40, 0, 337 >> 3, 39},
    };
    for (const NibbleCase& c : cases) {
        ChannelState state{c.Predictor, c.Index};
        DecodeNibble(state, c.Code);
        EXPECT_EQ(state.Predictor, c.NewPredictor)
            << c.Predictor << " " << int{c.Index} << " " << c.Code;
        EXPECT_EQ(state.StepIndex, c.NewIndex)
            << c.Predictor << " " << int{c.Index} << " " << c.Code;
    }
}

TEST(DecodeNibble, ZeroCodesWalkTheIndexDownToZero) {
    ChannelState state{0, 5};
    for (int expected = 4; expected >= 0; --expected) {
        DecodeNibble(state, 0);
        EXPECT_EQ(state.StepIndex, expected);
    }
    DecodeNibble(state, 0);
    EXPECT_EQ(state.StepIndex, 0);
}

using StreamDecoder = void (*)(const std::uint8_t*, std::int16_t*, const SoundHeader&);

struct DecodePath {
    const char* Name;
    StreamDecoder Decode;
};

// Every path gets the same cases, whichever one the CPU would pick.
std::vector<DecodePath> Paths() {
    std::vector<DecodePath> paths = {{"Dispatched", DecodeStream}, {"Scalar", DecodeStreamScalar}};
#ifdef TAMBRIX_DECODER_AVX2
    if (CpuHasAvx2()) {
        paths.push_back({"Avx2", DecodeStreamAvx2});
    }
#endif
    return paths;
}

TEST(DecodeStream, WorkedExample) {
    for (const DecodePath& path : Paths()) {
        SCOPED_TRACE(path.Name);
        std::vector<std::int16_t> samples(16, 0x7777);
        path.Decode(ExampleGroup.data(), samples.data(), StartHeader(100, 0, -100, 0, 8));
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(samples[static_cast<std::size_t>(2 * k)], 101 + k);
            EXPECT_EQ(samples[static_cast<std::size_t>(2 * k + 1)], -101 - k);
        }
    }
}

TEST(DecodeStream, StepIndexAbove88StartsAt88) {
    for (const DecodePath& path : Paths()) {
        SCOPED_TRACE(path.Name);
        std::vector<std::uint8_t> data = {0x77, 0x77, 0x77, 0x77, 0xff, 0xff, 0xff, 0xff,
                                          0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0};
        std::vector<std::int16_t> high(32);
        std::vector<std::int16_t> top(32);
        path.Decode(data.data(), high.data(), StartHeader(0, 89, 0, 255, data.size()));
        path.Decode(data.data(), top.data(), StartHeader(0, 88, 0, 88, data.size()));
        EXPECT_EQ(high, top);
        EXPECT_EQ(high[0], 32767);
        EXPECT_EQ(high[1], -32768);
    }
}

// Exactly 2 * DataBytes samples, with nothing read past an exactly sized data
// buffer (the sanitizers watch that) and nothing written past the samples.
TEST(DecodeStream, IncompleteLastGroup) {
    for (const DecodePath& path : Paths()) {
        SCOPED_TRACE(path.Name);
        for (std::size_t bytes : {1u, 3u, 4u, 5u, 7u, 11u}) {
            std::vector<std::uint8_t> data(bytes);
            for (std::size_t i = 0; i < bytes; ++i) {
                data[i] = static_cast<std::uint8_t>(0x35 + 17 * i);
            }
            SoundHeader header = StartHeader(-1000, 30, 1000, 20, bytes);
            std::vector<std::int16_t> samples(2 * bytes + 4, 0x5555);
            path.Decode(data.data(), samples.data(), header);
            std::vector<std::int16_t> expected = ReferenceDecode(data, header);
            EXPECT_EQ(std::vector<std::int16_t>(samples.begin(), samples.end() - 4), expected)
                << bytes;
            for (std::size_t i = 2 * bytes; i < samples.size(); ++i) {
                EXPECT_EQ(samples[i], 0x5555) << bytes;
            }
        }
    }
}

TEST(DecodeStream, EmptyDataGivesNoSamples) {
    for (const DecodePath& path : Paths()) {
        SCOPED_TRACE(path.Name);
        std::int16_t guard = 0x1234;
        path.Decode(nullptr, &guard, StartHeader(5, 5, 5, 5, 0));
        EXPECT_EQ(guard, 0x1234);
    }
}

// Each path against the plain formulation from every start index (and some
// beyond the table), with predictors at and near both ends so the clamps are
// exercised.
TEST(DecodeStream, MatchesReferenceOnRandomData) {
    for (const DecodePath& path : Paths()) {
        SCOPED_TRACE(path.Name);
        std::mt19937 random(20240611);
        const std::int16_t predictors[] = {0, 32767, -32768, 32000, -32000, 1234};
        for (int index = 0; index <= 255; ++index) {
            if (index > MaxStepIndex + 3 && index != 255) {
                continue;
            }
            for (std::int16_t predictor : predictors) {
                std::size_t bytes = 40 + random() % 30;
                std::vector<std::uint8_t> data(bytes);
                for (auto& b : data) {
                    b = static_cast<std::uint8_t>(random());
                }
                auto leftIndex = static_cast<std::uint8_t>(index);
                auto rightIndex = static_cast<std::uint8_t>(MaxStepIndex - index % 89);
                SoundHeader header =
                    StartHeader(predictor, leftIndex, static_cast<std::int16_t>(-1 - predictor),
                                rightIndex, bytes);
                std::vector<std::int16_t> samples(2 * bytes);
                path.Decode(data.data(), samples.data(), header);
                ASSERT_EQ(samples, ReferenceDecode(data, header))
                    << "index " << index << " predictor " << predictor << " bytes " << bytes;
            }
        }
    }
}

// Every length up to five groups, so that every incomplete last group meets
// each start state; the data buffer is exactly as long as the data.
TEST(DecodeStream, EveryLengthFromRandomStartStates) {
    for (const DecodePath& path : Paths()) {
        SCOPED_TRACE(path.Name);
        std::mt19937 random(77);
        for (std::size_t bytes = 0; bytes <= 40; ++bytes) {
            for (int round = 0; round < 20; ++round) {
                std::vector<std::uint8_t> data(bytes);
                for (auto& b : data) {
                    b = static_cast<std::uint8_t>(random());
                }
                SoundHeader header = StartHeader(static_cast<std::int16_t>(random()),
                                                 static_cast<std::uint8_t>(random() % 100),
                                                 static_cast<std::int16_t>(random()),
                                                 static_cast<std::uint8_t>(random()), bytes);
                std::vector<std::int16_t> samples(2 * bytes + 16, 0x5555);
                path.Decode(data.data(), samples.data(), header);
                std::vector<std::int16_t> expected = ReferenceDecode(data, header);
                ASSERT_EQ(std::vector<std::int16_t>(samples.begin(), samples.end() - 16), expected)
                    << "bytes " << bytes << " round " << round;
                for (std::size_t i = 2 * bytes; i < samples.size(); ++i) {
                    ASSERT_EQ(samples[i], 0x5555) << "bytes " << bytes;
                }
            }
        }
    }
}

// Runs of loud codes take the index to 88 and the predictor into both clamps,
// runs of quiet ones take the index down to 0, and random codes between them
// meet the clamps at every position within a group.
TEST(DecodeStream, ClampsAtEveryPosition) {
    for (const DecodePath& path : Paths()) {
        SCOPED_TRACE(path.Name);
        std::mt19937 random(5);
        const std::uint8_t runs[] = {0x77, 0xff, 0x00, 0x88, 0x7f, 0xf7, 0x07, 0x70};
        std::vector<std::uint8_t> data;
        for (int block = 0; block < 200; ++block) {
            const std::uint8_t left = runs[random() % 8];
            const std::uint8_t right = runs[random() % 8];
            const std::size_t groups = random() % 12;
            for (std::size_t g = 0; g < groups; ++g) {
                data.insert(data.end(), {left, left, left, left, right, right, right, right});
            }
            for (std::size_t i = random() % 40; i > 0; --i) {
                data.push_back(static_cast<std::uint8_t>(random()));
            }
        }
        std::vector<std::int16_t> samples(2 * data.size());
        for (std::int16_t start : {std::int16_t{0}, std::int16_t{32767}, std::int16_t{-32768}}) {
            SoundHeader header =
                StartHeader(start, 88, static_cast<std::int16_t>(-1 - start), 0, data.size());
            path.Decode(data.data(), samples.data(), header);
            std::vector<std::int16_t> expected = ReferenceDecode(data, header);
            ASSERT_EQ(samples, expected) << "start " << start;
            // The data does what it is for: both clamps are reached.
            EXPECT_NE(std::find(expected.begin(), expected.end(), 32767), expected.end());
            EXPECT_NE(std::find(expected.begin(), expected.end(), -32768), expected.end());
        }
    }
}

using SliceDecoder = void (*)(const std::uint8_t*, std::size_t, std::int16_t*, StreamState&);

struct SlicePath {
    const char* Name;
    SliceDecoder Decode;
    StreamDecoder Whole;
};

std::vector<SlicePath> SlicePaths() {
    std::vector<SlicePath> paths = {{"Dispatched", DecodeSlice, DecodeStream},
                                    {"Scalar", DecodeSliceScalar, DecodeStreamScalar}};
#ifdef TAMBRIX_DECODER_AVX2
    if (CpuHasAvx2()) {
        paths.push_back({"Avx2", DecodeSliceAvx2, DecodeStreamAvx2});
    }
#endif
    return paths;
}

// Slices of the given lengths in groups, each one its own exactly sized
// buffer, the last one taking what is left (the incomplete group included).
std::vector<std::int16_t> DecodeInSlices(SliceDecoder decode, const std::vector<std::uint8_t>& data,
                                         const SoundHeader& header,
                                         const std::vector<std::size_t>& groups) {
    StreamState state = StreamStart(header);
    std::vector<std::int16_t> out;
    std::size_t at = 0;
    for (std::size_t i = 0; i <= groups.size(); ++i) {
        const std::size_t bytes = i < groups.size() ? 8 * groups[i] : data.size() - at;
        std::vector<std::uint8_t> slice(data.begin() + static_cast<long>(at),
                                        data.begin() + static_cast<long>(at + bytes));
        std::vector<std::int16_t> samples(2 * bytes);
        decode(slice.data(), bytes, samples.data(), state);
        out.insert(out.end(), samples.begin(), samples.end());
        at += bytes;
    }
    return out;
}

// Decoding in slices gives the whole decode bit for bit, on every path. The
// slices hold whole groups, so the boundaries that matter are where they fall
// among the groups of the vector path's 32-group blocks, and what the
// remainder of the data (0 to 7 bytes) leaves for the last slice: one cut at
// every group position over two blocks and a bit, and even slices of every
// width up to one past a block, each against every remainder.
TEST(DecodeSlice, AgreesWithTheWholeStreamAtEveryBoundary) {
    constexpr std::size_t Groups = 3 * 32 + 5;
    std::vector<std::vector<std::size_t>> cuts;
    for (std::size_t g = 0; g <= 2 * 32 + 2; ++g) {
        cuts.push_back({g});
    }
    for (std::size_t width = 1; width <= 33; ++width) {
        cuts.emplace_back(Groups / width, width);
    }
    cuts.push_back({Groups});
    for (const SlicePath& path : SlicePaths()) {
        SCOPED_TRACE(path.Name);
        std::mt19937 random(31);
        for (std::size_t rest = 0; rest < 8; ++rest) {
            // Random codes with loud runs between them, so that the states
            // carried across boundaries include clamped ones.
            std::vector<std::uint8_t> data(8 * Groups + rest);
            for (std::size_t i = 0; i < data.size(); ++i) {
                data[i] =
                    (i / 8) % 5 == 0 ? std::uint8_t{0x77} : static_cast<std::uint8_t>(random());
            }
            SoundHeader header = StartHeader(static_cast<std::int16_t>(random()),
                                             static_cast<std::uint8_t>(random() % 100),
                                             static_cast<std::int16_t>(random()),
                                             static_cast<std::uint8_t>(random() % 89), data.size());
            std::vector<std::int16_t> whole(2 * data.size());
            path.Whole(data.data(), whole.data(), header);
            ASSERT_EQ(whole, ReferenceDecode(data, header)) << "rest " << rest;
            for (const std::vector<std::size_t>& groups : cuts) {
                ASSERT_EQ(DecodeInSlices(path.Decode, data, header, groups), whole)
                    << "rest " << rest << ", " << groups.size() << " cuts, first " << groups.front()
                    << " groups";
            }
        }
    }
}

// What a slice leaves behind is each channel's last sample and step index.
TEST(DecodeSlice, LeavesTheStateTheNextSliceStartsFrom) {
    for (const SlicePath& path : SlicePaths()) {
        SCOPED_TRACE(path.Name);
        std::mt19937 random(8);
        for (std::size_t groups : {1u, 31u, 32u, 33u, 70u}) {
            std::vector<std::uint8_t> data(8 * groups);
            for (auto& b : data) {
                b = static_cast<std::uint8_t>(random());
            }
            SoundHeader header = StartHeader(-500, 200, 500, 3, data.size());
            StreamState expected{};
            ReferenceDecode(data, header, &expected);
            const ChannelState& left = expected.Left;
            const ChannelState& right = expected.Right;
            StreamState state = StreamStart(header);
            std::vector<std::int16_t> samples(2 * data.size());
            path.Decode(data.data(), data.size(), samples.data(), state);
            EXPECT_EQ(state.Left.Predictor, left.Predictor) << groups;
            EXPECT_EQ(state.Left.StepIndex, left.StepIndex) << groups;
            EXPECT_EQ(state.Right.Predictor, right.Predictor) << groups;
            EXPECT_EQ(state.Right.StepIndex, right.StepIndex) << groups;
        }
    }
}

} // namespace

namespace {

// Long stretches of quiet codes, noise and loud runs, each over several
// blocks of either path and of uneven lengths, so that every path meets the
// clamps after long clean stretches and clean stretches after many clamps,
// at every kind of place within its blocks.
TEST(DecodeStream, FollowsTheSoundFromQuietToLoudAndBack) {
    std::mt19937 random(1605);
    std::vector<std::uint8_t> data;
    for (int stretch = 0; stretch < 24; ++stretch) {
        const std::size_t bytes = 8 * (60 + random() % 300) + (stretch == 23 ? 5 : 0);
        for (std::size_t i = 0; i < bytes; ++i) {
            const auto r = static_cast<std::uint32_t>(random());
            switch (stretch % 3) {
            case 0: // quiet: magnitudes 0 and 1 only, the index sinks
                data.push_back(static_cast<std::uint8_t>(r & 0x99));
                break;
            case 1: // noise
                data.push_back(static_cast<std::uint8_t>(r));
                break;
            default: // loud: mostly the largest magnitudes, the clamps act
                data.push_back(r % 4 == 0 ? static_cast<std::uint8_t>(r >> 8)
                                          : (r & 0x100 ? std::uint8_t{0x77} : std::uint8_t{0xff}));
                break;
            }
        }
    }
    for (const DecodePath& path : Paths()) {
        SCOPED_TRACE(path.Name);
        for (std::int16_t start : {std::int16_t{0}, std::int16_t{32767}, std::int16_t{-32768}}) {
            SoundHeader header = StartHeader(start, 0, static_cast<std::int16_t>(-1 - start),
                                             MaxStepIndex, data.size());
            std::vector<std::int16_t> samples(2 * data.size());
            path.Decode(data.data(), samples.data(), header);
            const std::vector<std::int16_t> expected = ReferenceDecode(data, header);
            ASSERT_EQ(samples, expected) << "start " << start;
            // The data does what it is for: the limits are reached, and there
            // are clean stretches of a thousand samples and more between them.
            std::size_t longestClean = 0;
            std::size_t clean = 0;
            for (std::int16_t sample : expected) {
                clean = sample == 32767 || sample == -32768 ? 0 : clean + 1;
                longestClean = std::max(longestClean, clean);
            }
            EXPECT_NE(std::find(expected.begin(), expected.end(), 32767), expected.end());
            EXPECT_GE(longestClean, 1000u);
        }
    }
}

} // namespace

namespace {

// A code that keeps the step index well inside its range, 30 to 60 or on its
// way there, never at 0 or 88; sign and magnitude random otherwise.
unsigned InsideCode(std::mt19937& random, const ChannelState& state) {
    const auto sign = static_cast<unsigned>(random() & 8);
    if (state.StepIndex < 30) {
        return sign | (4 + static_cast<unsigned>(random() % 4)); // up by 2 to 8
    }
    if (state.StepIndex > 60) {
        return sign | static_cast<unsigned>(random() % 4); // down by 1
    }
    return sign | static_cast<unsigned>(random() % 8);
}

// Loud stretches, where the step index is held at 88 by the largest codes,
// and stretches where it stays inside its range for many blocks: the vector
// path's step-index pass turns exact in the first kind and back to checked
// in the second, at every kind of place within its 32-group blocks.
TEST(DecodeStream, StepIndicesFromExactBackToChecked) {
    std::mt19937 random(2026);
    ChannelState channels[2] = {{0, MaxStepIndex}, {0, MaxStepIndex}};
    std::vector<std::uint8_t> data;
    // Per group: whether a step index came out at 0 or 88 (a clamp may act).
    std::vector<bool> atLimit;
    const std::size_t loud[] = {70, 64 + 7, 100, 33 + 64, 65};
    const std::size_t inside[] = {96 + 5, 130, 97, 200, 96 + 31};
    for (std::size_t stretch = 0; stretch < 2 * std::size(loud); ++stretch) {
        const bool isLoud = stretch % 2 == 0;
        const std::size_t groups = isLoud ? loud[stretch / 2] : inside[stretch / 2];
        for (std::size_t g = 0; g < groups; ++g) {
            bool limit = false;
            for (ChannelState& channel : channels) {
                std::uint32_t word = 0;
                for (unsigned k = 0; k < 8; ++k) {
                    const unsigned code = isLoud ? (static_cast<unsigned>(random() & 8) | 7)
                                                 : InsideCode(random, channel);
                    DecodeNibble(channel, code);
                    limit = limit || channel.StepIndex == 0 || channel.StepIndex == MaxStepIndex;
                    word |= std::uint32_t{code} << (4 * k);
                }
                for (unsigned b = 0; b < 4; ++b) {
                    data.push_back(static_cast<std::uint8_t>(word >> (8 * b)));
                }
            }
            atLimit.push_back(limit);
        }
    }
    data.insert(data.end(), {0x71, 0x2c, 0x05, 0x99, 0x4e}); // an incomplete last group

    // The data does what it is for: runs of groups with a step index at a
    // limit and runs with both clear of them, one of each per stretch. A loud
    // run of 64 groups holds a whole block in which the clamps act in every
    // group, after which the pass is exact; a clear run of 96, two whole
    // blocks, the first of which turns it back to checked and the second
    // taken checked.
    std::vector<std::pair<bool, std::size_t>> runs;
    for (bool limit : atLimit) {
        if (runs.empty() || runs.back().first != limit) {
            runs.emplace_back(limit, 0);
        }
        ++runs.back().second;
    }
    ASSERT_EQ(runs.size(), 2 * std::size(loud));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].first, i % 2 == 0) << "run " << i;
        EXPECT_GE(runs[i].second, i % 2 == 0 ? 64u : 96u) << "run " << i;
    }

    for (const DecodePath& path : Paths()) {
        SCOPED_TRACE(path.Name);
        SoundHeader header = StartHeader(0, MaxStepIndex, 0, MaxStepIndex, data.size());
        std::vector<std::int16_t> samples(2 * data.size());
        path.Decode(data.data(), samples.data(), header);
        ASSERT_EQ(samples, ReferenceDecode(data, header));
    }
}

} // namespace
