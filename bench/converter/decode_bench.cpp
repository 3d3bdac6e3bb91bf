// DecodeStream and each of its paths against the same stream decoded code by
// code with the plain shift-and-add DecodeNibble, on three kinds of codes:
// a quiet chord, the same chord driven past full scale so that the clamps act,
// and uniform random codes (noise, percussion).

#include "decoder.h"
#include "decoder_paths.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr std::size_t BenchDataBytes = 1 << 20;

unsigned EncodeSample(ChannelState& state, int sample) {
    int step = StepTable[state.StepIndex];
    int diff = sample - state.Predictor;
    unsigned code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    if (diff >= step) {
        code |= 4;
        diff -= step;
    }
    if (diff >= step >> 1) {
        code |= 2;
        diff -= step >> 1;
    }
    if (diff >= step >> 2) {
        code |= 1;
    }
    DecodeNibble(state, code);
    return code;
}

enum class Kind { Quiet, Loud, Random };

// A three-note chord on the left, the same an octave up on the right, each
// note at the given amplitude; the sum is cut at full scale.
std::vector<std::uint8_t> EncodedChord(double amplitude) {
    std::vector<std::uint8_t> data(BenchDataBytes);
    ChannelState left{0, 0};
    ChannelState right{0, 0};
    const double notes[] = {261.63, 329.63, 392.0};
    auto clip = [](double s) { return static_cast<int>(s < -32768 ? -32768 : s > 32767 ? 32767 : s); };
    std::size_t frame = 0;
    for (std::size_t g = 0; g < BenchDataBytes; g += 8) {
        std::uint32_t words[2] = {0, 0};
        for (unsigned k = 0; k < 8; ++k, ++frame) {
            double l = 0;
            double r = 0;
            for (double f : notes) {
                l += std::sin(2 * M_PI * f * static_cast<double>(frame) / 44100);
                r += std::sin(4 * M_PI * f * static_cast<double>(frame) / 44100);
            }
            words[0] |= EncodeSample(left, clip(amplitude * l)) << (4 * k);
            words[1] |= EncodeSample(right, clip(amplitude * r)) << (4 * k);
        }
        for (unsigned b = 0; b < 4; ++b) {
            data[g + b] = static_cast<std::uint8_t>(words[0] >> (8 * b));
            data[g + 4 + b] = static_cast<std::uint8_t>(words[1] >> (8 * b));
        }
    }
    return data;
}

std::vector<std::uint8_t> BenchData(Kind kind) {
    if (kind == Kind::Quiet) {
        return EncodedChord(9000);
    }
    if (kind == Kind::Loud) {
        return EncodedChord(30000);
    }
    std::vector<std::uint8_t> data(BenchDataBytes);
    std::mt19937 random(11);
    for (auto& b : data) {
        b = static_cast<std::uint8_t>(random());
    }
    return data;
}

SoundHeader BenchHeader() {
    SoundHeader header{};
    header.DataBytes = static_cast<std::int32_t>(BenchDataBytes);
    header.PcmBytes = 4 * header.DataBytes;
    return header;
}

void ShiftAndAddStream(const std::uint8_t* data, std::int16_t* samples, const SoundHeader& header) {
    ChannelState left{0, 0};
    ChannelState right{0, 0};
    const auto bytes = static_cast<std::size_t>(header.DataBytes);
    for (std::size_t g = 0; g < bytes; g += 8) {
        std::uint32_t lw = 0;
        std::uint32_t rw = 0;
        for (unsigned b = 0; b < 4; ++b) {
            lw |= std::uint32_t{data[g + b]} << (8 * b);
            rw |= std::uint32_t{data[g + 4 + b]} << (8 * b);
        }
        for (unsigned k = 0; k < 8; ++k) {
            DecodeNibble(left, (lw >> (4 * k)) & 15);
            *samples++ = left.Predictor;
            DecodeNibble(right, (rw >> (4 * k)) & 15);
            *samples++ = right.Predictor;
        }
    }
}

using StreamDecoder = void (*)(const std::uint8_t*, std::int16_t*, const SoundHeader&);

void RunDecoder(benchmark::State& state, StreamDecoder decode, Kind kind) {
    std::vector<std::uint8_t> data = BenchData(kind);
    std::vector<std::int16_t> samples(2 * data.size());
    SoundHeader header = BenchHeader();
    for (auto _ : state) {
        decode(data.data(), samples.data(), header);
        benchmark::DoNotOptimize(samples.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}

#define DECODER_BENCHMARKS(function)                                                               \
    BENCHMARK_CAPTURE(RunDecoder, function##_quiet, function, Kind::Quiet);                        \
    BENCHMARK_CAPTURE(RunDecoder, function##_loud, function, Kind::Loud);                          \
    BENCHMARK_CAPTURE(RunDecoder, function##_random, function, Kind::Random)

DECODER_BENCHMARKS(DecodeStream);
DECODER_BENCHMARKS(DecodeStreamScalar);

#ifdef TAMBRIX_DECODER_AVX2
void RunAvx2(benchmark::State& state, Kind kind) {
    if (!CpuHasAvx2()) {
        state.SkipWithError("no AVX2 on this CPU");
        return;
    }
    RunDecoder(state, DecodeStreamAvx2, kind);
}
BENCHMARK_CAPTURE(RunAvx2, DecodeStreamAvx2_quiet, Kind::Quiet);
BENCHMARK_CAPTURE(RunAvx2, DecodeStreamAvx2_loud, Kind::Loud);
BENCHMARK_CAPTURE(RunAvx2, DecodeStreamAvx2_random, Kind::Random);
#endif

DECODER_BENCHMARKS(ShiftAndAddStream);

} // namespace

BENCHMARK_MAIN();
