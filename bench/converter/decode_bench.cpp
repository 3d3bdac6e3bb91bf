// DecodeStream and each of its paths against the same stream decoded code by
// code with the plain shift-and-add DecodeNibble, on the same encoded chord.

#include "decoder.h"
#include "decoder_paths.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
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

// A three-note chord on the left, the same an octave up on the right.
std::vector<std::uint8_t> EncodedChord() {
    std::vector<std::uint8_t> data(BenchDataBytes);
    ChannelState left{0, 0};
    ChannelState right{0, 0};
    const double notes[] = {261.63, 329.63, 392.0};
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
            words[0] |= EncodeSample(left, static_cast<int>(9000 * l)) << (4 * k);
            words[1] |= EncodeSample(right, static_cast<int>(9000 * r)) << (4 * k);
        }
        for (unsigned b = 0; b < 4; ++b) {
            data[g + b] = static_cast<std::uint8_t>(words[0] >> (8 * b));
            data[g + 4 + b] = static_cast<std::uint8_t>(words[1] >> (8 * b));
        }
    }
    return data;
}

SoundHeader BenchHeader() {
    SoundHeader header{};
    header.DataBytes = static_cast<std::int32_t>(BenchDataBytes);
    header.PcmBytes = 4 * header.DataBytes;
    return header;
}

void ShiftAndAddStream(const std::uint8_t* data, std::int16_t* samples, std::size_t bytes) {
    ChannelState left{0, 0};
    ChannelState right{0, 0};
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

void RunDecoder(benchmark::State& state, StreamDecoder decode) {
    std::vector<std::uint8_t> data = EncodedChord();
    std::vector<std::int16_t> samples(2 * data.size());
    SoundHeader header = BenchHeader();
    for (auto _ : state) {
        decode(data.data(), samples.data(), header);
        benchmark::DoNotOptimize(samples.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}

void BM_DecodeStream(benchmark::State& state) {
    RunDecoder(state, DecodeStream);
}
BENCHMARK(BM_DecodeStream);

void BM_DecodeStreamScalar(benchmark::State& state) {
    RunDecoder(state, DecodeStreamScalar);
}
BENCHMARK(BM_DecodeStreamScalar);

#ifdef TAMBRIX_DECODER_AVX2
void BM_DecodeStreamAvx2(benchmark::State& state) {
    if (!CpuHasAvx2()) {
        state.SkipWithError("no AVX2 on this CPU");
        return;
    }
    RunDecoder(state, DecodeStreamAvx2);
}
BENCHMARK(BM_DecodeStreamAvx2);
#endif

void BM_ShiftAndAdd(benchmark::State& state) {
    std::vector<std::uint8_t> data = EncodedChord();
    std::vector<std::int16_t> samples(2 * data.size());
    for (auto _ : state) {
        ShiftAndAddStream(data.data(), samples.data(), data.size());
        benchmark::DoNotOptimize(samples.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_ShiftAndAdd);

} // namespace

BENCHMARK_MAIN();
