#include "decoder.h"
#include "encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

bool Append(void* context, const std::uint8_t* bytes, std::size_t count) {
    auto& out = *static_cast<std::vector<std::uint8_t>*>(context);
    out.insert(out.end(), bytes, bytes + count);
    return true;
}

using Encoder = bool (*)(const std::int16_t*, std::uint32_t, int, const SoundHeader&, QvsSink,
                         void*, std::int16_t*);

struct Coded {
    std::vector<std::uint8_t> File;
    std::vector<std::int16_t> Reconstruction;
};

Coded Encode(Encoder encoder, const std::vector<std::int16_t>& samples, int channels,
             const SoundHeader& headerTemplate = {}) {
    Coded coded;
    const auto frames =
        static_cast<std::uint32_t>(samples.size() / static_cast<std::size_t>(channels));
    coded.Reconstruction.assign(2 * std::size_t{frames}, 0);
    EXPECT_TRUE(encoder(samples.data(), frames, channels, headerTemplate, Append, &coded.File,
                        coded.Reconstruction.data()));
    return coded;
}

// What tambrix makes of the file: its header, then its samples.
std::vector<std::int16_t> TambrixDecodes(const std::vector<std::uint8_t>& file,
                                         SoundHeader& header) {
    EXPECT_GE(file.size(), std::size_t{SoundHeaderSize});
    std::uint8_t bytes[SoundHeaderSize];
    std::memcpy(bytes, file.data(), sizeof bytes);
    header = ParseSoundHeader(bytes);
    EXPECT_TRUE(IsValidSoundHeader(header, static_cast<std::int64_t>(file.size())));
    EXPECT_EQ(file.size(), SoundHeaderSize + static_cast<std::size_t>(header.DataBytes));
    std::vector<std::int16_t> out(2 * static_cast<std::size_t>(header.DataBytes));
    DecodeStream(file.data() + SoundHeaderSize, out.data(), header);
    return out;
}

std::int64_t SquaredError(const std::vector<std::int16_t>& decoded,
                          const std::vector<std::int16_t>& samples, int channels) {
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const std::size_t frame = i / 2;
        const int channel = channels == 2 ? static_cast<int>(i % 2) : 0;
        const std::int64_t e =
            decoded[i] -
            samples[frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)];
        sum += e * e;
    }
    return sum;
}

// Generated signals that stress the coder in different ways, left and right unlike.
std::vector<std::int16_t> Signal(const std::string& kind, std::size_t frames, int channels) {
    std::vector<std::int16_t> out(frames * static_cast<std::size_t>(channels));
    std::mt19937 random(7);
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const double t = static_cast<double>(f);
            double v = 0;
            if (kind == "square") {
                v = ((f / (20 + 13 * static_cast<std::size_t>(c))) % 2) ? 32767 : -32768;
            } else if (kind == "clicks") {
                v = (f % 500 < 3) ? (c ? -30000 : 30000) : 0;
            } else if (kind == "sweep") {
                v = 20000 * std::sin(t * (0.01 + t * 2e-5) + c);
            } else if (kind == "noise") {
                v = std::uniform_int_distribution<int>(-12000, 12000)(random);
            }
            const double clamped = v < -32768 ? -32768 : v > 32767 ? 32767 : v;
            out[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<std::int16_t>(clamped);
        }
    }
    return out;
}

const char* const Kinds[] = {"silence", "square", "clicks", "sweep", "noise"};

// At every length, whole groups and cut ones, mono and stereo: the file
// decodes to the reconstruction, the right length and valid start states.
TEST(EncodeQvs, TambrixDecodesTheReconstructionAtEveryLength) {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 41; ++n) {
        lengths.push_back(n);
    }
    for (std::size_t n : {4095u, 4096u, 4097u, 8191u, 8192u + 5, 20000u + 3}) {
        lengths.push_back(n);
    }
    for (Encoder encoder : {&EncodeQvs, &EncodeQvsGreedy}) {
        for (const char* kind : Kinds) {
            for (int channels : {1, 2}) {
                for (std::size_t frames : lengths) {
                    SCOPED_TRACE(std::string(kind) + " channels " + std::to_string(channels) +
                                 " frames " + std::to_string(frames));
                    const std::vector<std::int16_t> samples = Signal(kind, frames, channels);
                    const Coded coded = Encode(encoder, samples, channels);
                    SoundHeader header{};
                    const std::vector<std::int16_t> decoded = TambrixDecodes(coded.File, header);
                    EXPECT_EQ(header.DataBytes, static_cast<std::int32_t>(frames));
                    EXPECT_LE(header.LeftStepIndex, 88);
                    EXPECT_LE(header.RightStepIndex, 88);
                    ASSERT_EQ(decoded, coded.Reconstruction);
                }
            }
        }
    }
}

// The search is never worse than greedy coding.
TEST(EncodeQvs, SearchErrorIsNeverAboveGreedy) {
    for (const char* kind : Kinds) {
        for (int channels : {1, 2}) {
            for (std::size_t frames :
                 {std::size_t{13}, std::size_t{3000}, std::size_t{50000 + 6}}) {
                SCOPED_TRACE(std::string(kind) + " channels " + std::to_string(channels) +
                             " frames " + std::to_string(frames));
                const std::vector<std::int16_t> samples = Signal(kind, frames, channels);
                const std::int64_t search = SquaredError(
                    Encode(&EncodeQvs, samples, channels).Reconstruction, samples, channels);
                const std::int64_t greedy = SquaredError(
                    Encode(&EncodeQvsGreedy, samples, channels).Reconstruction, samples, channels);
                EXPECT_LE(search, greedy);
            }
        }
    }
}

// The bytes tambrix does not read come from the template; the sizes and
// start states never do.
TEST(EncodeQvs, CarriesTheUninterpretedHeaderBytesOver) {
    SoundHeader t{};
    const std::uint8_t r0[4] = {1, 2, 3, 4};
    const std::uint8_t r12[4] = {0xF1, 0xF2, 0xF3, 0xF4};
    std::memcpy(t.Reserved0, r0, 4);
    std::memcpy(t.Reserved12, r12, 4);
    t.Reserved19 = 0x5A;
    t.Reserved23 = 0xA5;
    t.DataBytes = 999;
    t.PcmBytes = 1;
    t.LeftStepIndex = 200;
    t.RightStepIndex = 200;
    const std::vector<std::int16_t> samples = Signal("sweep", 100, 2);
    const Coded coded = Encode(&EncodeQvs, samples, 2, t);
    const std::uint8_t expected[] = {1,   2, 3, 4, 100,  0,    0,    0,
                                     144, 1, 0, 0, 0xF1, 0xF2, 0xF3, 0xF4};
    ASSERT_GE(coded.File.size(), std::size_t{24});
    EXPECT_EQ(0, std::memcmp(coded.File.data(), expected, sizeof expected));
    EXPECT_EQ(coded.File[19], 0x5A);
    EXPECT_EQ(coded.File[23], 0xA5);
    EXPECT_LE(coded.File[18], 88);
    EXPECT_LE(coded.File[22], 88);
}

// A sink that fails ends the encoding with false.
TEST(EncodeQvs, StopsWhenTheSinkFails) {
    const std::vector<std::int16_t> samples = Signal("noise", 200000, 2);
    int calls = 0;
    auto failSecond = [](void* context, const std::uint8_t*, std::size_t) {
        return ++*static_cast<int*>(context) < 2;
    };
    EXPECT_FALSE(EncodeQvs(samples.data(), 200000, 2, SoundHeader{}, failSecond, &calls, nullptr));
    EXPECT_EQ(calls, 2);
}

} // namespace
