/*
 * Tests the decoder in two layers. DecodeNibble is held to hand-worked cases, then ReferenceDecode
 * builds whole streams from it, and DecodeStream has to give the same samples. Look at a failing
 * DecodeNibble test first: until it passes, the comparisons with the reference prove nothing.
 * StartHeader supplies the sizes and start state that both decoders get.
 */
#include "decoder.h"
#include "qvs_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// A data byte holds two 4-bit codes and each code gives a 16-bit sample, hence four PCM bytes to a
// data byte: 8 give 32.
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

// The stream decoded code by code with DecodeNibble, missing bytes as zero.
std::vector<std::int16_t> ReferenceDecode(const std::vector<std::uint8_t>& data,
                                          const SoundHeader& header) {
    auto clampIndex = [](std::uint8_t i) {
        return static_cast<std::uint8_t>(i > MaxStepIndex ? MaxStepIndex : i);
    };
    ChannelState left{header.LeftPredictor, clampIndex(header.LeftStepIndex)};
    ChannelState right{header.RightPredictor, clampIndex(header.RightStepIndex)};
    std::vector<std::uint8_t> padded = data;
    // Rounds up to whole 8-byte groups: 11 bytes become 16, while 8 stay 8.
    padded.resize((data.size() + 7) / 8 * 8, 0);
    std::vector<std::int16_t> out;
    for (std::size_t g = 0; g < padded.size(); g += 8) {
        std::uint32_t lw = 0;
        std::uint32_t rw = 0;
        // Going from byte 3 down leaves byte 0 lowest: 0x12 0x34 0x56 0x78 make 0x78563412, whose
        // first code, taken from the low end, is 2.
        for (int b = 3; b >= 0; --b) {
            lw = lw << 8 | padded[g + static_cast<std::size_t>(b)];
            rw = rw << 8 | padded[g + 4 + static_cast<std::size_t>(b)];
        }
        for (unsigned k = 0; k < 8; ++k) {
            DecodeNibble(left, (lw >> (4 * k)) & 15);
            out.push_back(left.Predictor);
            DecodeNibble(right, (rw >> (4 * k)) & 15);
            out.push_back(right.Predictor);
        }
    }
    // The cut goes by sample count: 3 bytes keep 6 samples, three left ones from real codes and
    // three right ones from the zero padding, while the third byte's codes are dropped.
    out.resize(2 * data.size());
    return out;
}

struct NibbleCase {
    std::int16_t Predictor;
    std::uint8_t Index;
    unsigned Code;
    std::int16_t NewPredictor;
    std::uint8_t NewIndex;
};

// The low three bits add the step, its half and its quarter to step >> 3, and the bit of value 8
// turns the sum negative. Code 15 at index 9 gives -(17 + 8 + 4 + 2) = -31, and the index rises by
// 8 to 17. From index 85 the same rise would reach 93 and stops at 88.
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
    // One more code at index 0 must leave it there instead of wrapping the unsigned byte to 255.
    DecodeNibble(state, 0);
    EXPECT_EQ(state.StepIndex, 0);
}

TEST(DecodeStream, WorkedExample) {
    std::vector<std::int16_t> samples(16, 0x7777);
    DecodeStream(ExampleGroup.data(), samples.data(), StartHeader(100, 0, -100, 0, 8));
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(samples[static_cast<std::size_t>(2 * k)], 101 + k);
        EXPECT_EQ(samples[static_cast<std::size_t>(2 * k + 1)], -101 - k);
    }
}

TEST(DecodeStream, StepIndexAbove88StartsAt88) {
    std::vector<std::uint8_t> data = {0x77, 0x77, 0x77, 0x77, 0xff, 0xff, 0xff, 0xff,
                                      0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0};
    std::vector<std::int16_t> high(32);
    std::vector<std::int16_t> top(32);
    DecodeStream(data.data(), high.data(), StartHeader(0, 89, 0, 255, data.size()));
    DecodeStream(data.data(), top.data(), StartHeader(0, 88, 0, 88, data.size()));
    EXPECT_EQ(high, top);
    // The first codes are 7 on the left and 15 on the right. From 0 with the top step they
    // overshoot both ends, so a much smaller start step shared by both runs would show here.
    EXPECT_EQ(high[0], 32767);
    EXPECT_EQ(high[1], -32768);
}

// Exactly 2 * DataBytes samples, with nothing read past an exactly sized data
// buffer (the sanitizers watch that) and nothing written past the samples.
TEST(DecodeStream, IncompleteLastGroup) {
    // The lengths end inside the left word (1, 3), between the words (4), inside the right word
    // (5, 7) and inside a second group (11).
    for (std::size_t bytes : {1u, 3u, 4u, 5u, 7u, 11u}) {
        std::vector<std::uint8_t> data(bytes);
        for (std::size_t i = 0; i < bytes; ++i) {
            data[i] = static_cast<std::uint8_t>(0x35 + 17 * i);
        }
        SoundHeader header = StartHeader(-1000, 30, 1000, 20, bytes);
        std::vector<std::int16_t> samples(2 * bytes + 4, 0x5555);
        DecodeStream(data.data(), samples.data(), header);
        std::vector<std::int16_t> expected = ReferenceDecode(data, header);
        EXPECT_EQ(std::vector<std::int16_t>(samples.begin(), samples.end() - 4), expected) << bytes;
        for (std::size_t i = 2 * bytes; i < samples.size(); ++i) {
            EXPECT_EQ(samples[i], 0x5555) << bytes;
        }
    }
}

TEST(DecodeStream, EmptyDataGivesNoSamples) {
    std::int16_t guard = 0x1234;
    DecodeStream(nullptr, &guard, StartHeader(5, 5, 5, 5, 0));
    EXPECT_EQ(guard, 0x1234);
}

// The table-driven decoder against the plain formulation from every start
// index (and some beyond the table), with predictors at and near both ends so
// the clamps are exercised.
TEST(DecodeStream, MatchesReferenceOnRandomData) {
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
            // Runs against the left index and stays within the table: 0 gives 88, 88 gives 0, and
            // 89 gives 88 again.
            auto rightIndex = static_cast<std::uint8_t>(MaxStepIndex - index % 89);
            // -1 - predictor mirrors the range without overflow: 32767 pairs with -32768, whose
            // plain negation would not fit 16 bits.
            SoundHeader header = StartHeader(
                predictor, leftIndex, static_cast<std::int16_t>(-1 - predictor), rightIndex, bytes);
            std::vector<std::int16_t> samples(2 * bytes);
            DecodeStream(data.data(), samples.data(), header);
            ASSERT_EQ(samples, ReferenceDecode(data, header))
                << "index " << index << " predictor " << predictor << " bytes " << bytes;
        }
    }
}

} // namespace
