#include "decoder.h"
#include "encoder.h"
#include "trellis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace qvs;

namespace {

bool Append(void* context, const std::uint8_t* bytes, std::size_t count) {
    auto& out = *static_cast<std::vector<std::uint8_t>*>(context);
    out.insert(out.end(), bytes, bytes + count);
    return true;
}

// Runs the pair on two threads, the second task here and at once, as a host may.
void InThreads(void (*task)(void*), void* first, void* second) {
    std::thread thread(task, first);
    task(second);
    thread.join();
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

// Signals for pinning the search's output: built in integers only, so every
// host makes the same samples (no libm, no contracted floating point).
std::uint32_t NextRandom(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// A signed random value of about bits bits.
std::int32_t RandomSample(std::uint32_t& state, unsigned bits) {
    return static_cast<std::int32_t>(NextRandom(state) >> (32 - bits)) - (1 << (bits - 1));
}

// A sine of sorts at 32767 for a phase of a whole turn in 2^32: each half a
// parabola, close enough for a coder that sees only differences.
std::int32_t Sine(std::uint32_t phase) {
    const std::int32_t u = static_cast<std::int32_t>(phase >> 16 & 0x7FFF);
    const std::int32_t v = std::min(u * (32768 - u) >> 13, 32767);
    return (phase >> 31) != 0 ? -v : v;
}

// The phase step of a tone at hz when frames come 22050 a second.
std::uint32_t PhaseStep(std::uint32_t hz) {
    return static_cast<std::uint32_t>((std::uint64_t{hz} << 32) / 22050);
}

std::int16_t Clip(std::int64_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767));
}

using Generator = std::function<std::int16_t(std::uint32_t frame, int channel)>;

std::vector<std::int16_t> Generate(std::uint32_t frames, int channels, const Generator& each) {
    std::vector<std::int16_t> out;
    for (std::uint32_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            out.push_back(each(f, c));
        }
    }
    return out;
}

// Three notes swelling in, the right channel a voicing apart.
std::vector<std::int16_t> Chord(std::uint32_t frames, int channels) {
    return Generate(frames, channels, [](std::uint32_t f, int c) {
        const std::uint32_t notes[2][3] = {{220, 277, 330}, {165, 277, 440}};
        std::int64_t sum = 0;
        for (int n = 0; n < 3; ++n) {
            sum += Sine(f * PhaseStep(notes[c][n]) + static_cast<std::uint32_t>(n) * 0x30000000u);
        }
        const std::int64_t swell = std::min<std::uint32_t>(f, 2048);
        return Clip(sum * swell / 2048 * 3 / 10);
    });
}

// Quiet, then noise that strikes in a few frames and dies away.
std::vector<std::int16_t> NoiseBurst(std::uint32_t frames, int channels) {
    std::vector<std::int16_t> out(std::size_t{frames} * static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        std::uint32_t state = 0x9E3779B9u + static_cast<std::uint32_t>(c);
        std::int64_t level = 1 << 16;
        for (std::uint32_t f = 0; f < frames; ++f) {
            std::int64_t v = 0;
            if (f >= 600) {
                const std::int64_t attack = std::min<std::uint32_t>(f - 600, 40);
                v = RandomSample(state, 16) * level / 65536 * attack / 40;
                level = level * 65470 / 65536;
            } else {
                v = RandomSample(state, 4);
            }
            out[std::size_t{f} * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                Clip(v);
        }
    }
    return out;
}

// Vowels as damped formant ringing restarted at each pitch pulse, the pitch
// gliding, with a hiss between them as of a fricative.
std::vector<std::int16_t> Formants(std::uint32_t frames, int channels) {
    std::uint32_t state = 12345;
    return Generate(frames, channels, [state](std::uint32_t f, int c) mutable {
        const std::uint32_t vowels[2][3] = {{700, 1220, 2600}, {300, 2300, 3000}};
        const std::uint32_t word = f / 2600;
        const std::uint32_t at = f % 2600;
        if (at >= 2000) {
            // Drawn one after the other: the order of a subtraction's two
            // calls is the compiler's to choose.
            const std::int32_t first = RandomSample(state, 12);
            return Clip(first - RandomSample(state, 12));
        }
        const std::uint32_t period = 160 + at / 50 + 20 * static_cast<std::uint32_t>(c);
        const std::uint32_t since = at % period;
        const std::int64_t ring = 65536 >> std::min<std::uint32_t>(since / 24, 16);
        std::int64_t sum = 0;
        for (int n = 0; n < 3; ++n) {
            sum += Sine(since * PhaseStep(vowels[word % 2][n])) >> n;
        }
        return Clip(sum * ring / 65536 / 2);
    });
}

// Silence, then a full-scale step that holds and falls back, the right channel later.
std::vector<std::int16_t> Step(std::uint32_t frames, int channels) {
    return Generate(frames, channels, [](std::uint32_t f, int c) {
        const std::uint32_t from = 2000 + 333 * static_cast<std::uint32_t>(c);
        return static_cast<std::int16_t>(f >= from && f < from + 1500 ? (c ? -32768 : 30000) : 0);
    });
}

std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (std::uint8_t b : bytes) {
        hash = (hash ^ b) * 0x100000001B3ull;
    }
    return hash;
}

Coded EncodeWith(const SearchParams& params, const std::vector<std::int16_t>& samples, int channels,
                 PairRunner runPair = nullptr) {
    Coded coded;
    const auto frames =
        static_cast<std::uint32_t>(samples.size() / static_cast<std::size_t>(channels));
    coded.Reconstruction.assign(2 * std::size_t{frames}, 0);
    EXPECT_TRUE(EncodeQvsWith(params, samples.data(), frames, channels, SoundHeader{}, Append,
                              &coded.File, coded.Reconstruction.data(), runPair));
    return coded;
}

// The search's whole output is pinned by a digest, taken from the coder as it
// last changed on purpose (the far codes before attacks): reworking the
// search must not move a byte. The lengths cut the last group and run past a
// decision round; the narrower searches reach the code paths the default
// does not.
TEST(EncodeQvs, OutputBytesArePinned) {
    SearchParams narrow;
    narrow.Width = 9;
    narrow.Candidates = 2;
    narrow.Round = 512;
    narrow.NearShift = 0;
    SearchParams single;
    single.Width = 2;
    single.Candidates = 1;
    single.Round = 1000;
    SearchParams three;
    three.Candidates = 3;
    three.NearShift = 15;
    struct Case {
        const char* Name;
        std::vector<std::int16_t> (*Make)(std::uint32_t, int);
        std::uint32_t Frames;
        int Channels;
        SearchParams Params;
        std::uint64_t Digest;
    };
    const Case cases[] = {
        {"chord", &Chord, 9219, 2, {}, 0x6e44a0d363ae68a3},
        {"chord", &Chord, 37, 1, {}, 0x4e8995b5100d2e7a},
        {"chord", &Chord, 5001, 1, narrow, 0x5de194b461a2f28f},
        {"noise burst", &NoiseBurst, 6001, 1, {}, 0x369b69970e975bf6},
        {"noise burst", &NoiseBurst, 4103, 2, {}, 0x1cfbb45ba9dafd31},
        {"noise burst", &NoiseBurst, 3003, 2, single, 0xd77ecd4be5ed03e7},
        {"formants", &Formants, 10003, 2, {}, 0xff2a76a60ec2e6e4},
        {"formants", &Formants, 4097, 1, three, 0x2ca9d3845496a654},
        {"step", &Step, 5005, 2, {}, 0x30bee04b219c62a9},
        {"step", &Step, 4099, 1, {}, 0xdc721b8f386f8d6a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " channels " + std::to_string(c.Channels) + " frames " +
                     std::to_string(c.Frames));
        const std::vector<std::int16_t> samples = c.Make(c.Frames, c.Channels);
        const std::uint64_t digest = Fnv1a(EncodeWith(c.Params, samples, c.Channels).File);
        EXPECT_EQ(digest, c.Digest) << "digest 0x" << std::hex << digest;
        EXPECT_EQ(Fnv1a(EncodeWith(c.Params, samples, c.Channels, &InThreads).File), c.Digest)
            << "in two threads";
    }
}

// A stereo file's channels searched in two threads give the bytes of one
// thread, on every generated signal at the lengths the tests above take,
// and across the stretches the threads meet after (32 rounds; short rounds
// make them short). Mono is one search but for 1 to 4 frames, where the
// right channel is searched on its own: short lengths do.
TEST(EncodeQvs, TwoThreadsGiveTheBytesOfOne) {
    SearchParams shortRounds;
    shortRounds.Round = 64;
    struct Run {
        SearchParams Params;
        std::size_t Frames;
    };
    std::vector<Run> shortRuns;
    for (std::size_t n = 0; n <= 41; ++n) {
        shortRuns.push_back({{}, n});
    }
    std::vector<Run> stereoRuns = shortRuns;
    for (std::size_t n : {3000u, 4095u, 4096u, 4097u, 8191u, 8192u + 5, 20000u + 3, 50000u + 6}) {
        stereoRuns.push_back({{}, n});
    }
    for (std::size_t n : {2047u, 2048u, 2049u, 3 * 2048u + 3}) {
        stereoRuns.push_back({shortRounds, n});
    }
    for (const char* kind : Kinds) {
        for (int channels : {1, 2}) {
            for (const Run& run : channels == 1 ? shortRuns : stereoRuns) {
                SCOPED_TRACE(std::string(kind) + " channels " + std::to_string(channels) +
                             " frames " + std::to_string(run.Frames) + " round " +
                             std::to_string(run.Params.Round));
                const std::vector<std::int16_t> samples = Signal(kind, run.Frames, channels);
                const Coded one = EncodeWith(run.Params, samples, channels);
                const Coded two = EncodeWith(run.Params, samples, channels, &InThreads);
                ASSERT_EQ(two.File, one.File);
                ASSERT_EQ(two.Reconstruction, one.Reconstruction);
            }
        }
    }
}

bool AppendCodes(void* context, const std::uint8_t* codes, std::size_t count) {
    return Append(context, codes, count);
}

// A stereo file's channels coded apart (the page's two workers) and joined
// give EncodeQvs's bytes and reconstruction, on every generated signal, at
// lengths that cut the last group (its right half lost), end at a round or
// just past one, and one past a stretch of the pair (32 rounds).
TEST(EncodeQvs, ChannelsCodedApartJoinToItsBytes) {
    SoundHeader marked{};
    marked.Reserved0[1] = 0x5a;
    marked.Reserved23 = 0xa5;
    for (const char* kind : Kinds) {
        std::vector<std::uint32_t> lengths = {0, 1, 3, 5, 8, 13, 4096, 4097, 20003};
        if (std::string(kind) == Kinds[0]) {
            lengths.push_back(32 * 4096 + 4101);
        }
        for (std::uint32_t frames : lengths) {
            SCOPED_TRACE(std::string(kind) + " frames " + std::to_string(frames));
            const std::vector<std::int16_t> samples = Signal(kind, frames, 2);
            const Coded whole = Encode(&EncodeQvs, samples, 2, marked);
            std::vector<std::uint8_t> codes[2];
            ChannelState starts[2] = {};
            for (int c = 0; c < 2; ++c) {
                ASSERT_TRUE(
                    EncodeQvsChannel(samples.data(), frames, c, AppendCodes, &codes[c], starts[c]));
                ASSERT_EQ(codes[c].size(), frames);
            }
            Coded joined;
            joined.Reconstruction.assign(2 * std::size_t{frames}, 0);
            ASSERT_TRUE(JoinQvs(codes[0].data(), codes[1].data(), starts[0], starts[1], frames,
                                marked, Append, &joined.File, joined.Reconstruction.data()));
            ASSERT_EQ(joined.File, whole.File);
            ASSERT_EQ(joined.Reconstruction, whole.Reconstruction);
        }
    }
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
    // A channel's codes alike.
    calls = 1;
    ChannelState start{};
    EXPECT_FALSE(EncodeQvsChannel(samples.data(), 20000, 1, failSecond, &calls, start));
    EXPECT_EQ(calls, 2);
}

} // namespace
