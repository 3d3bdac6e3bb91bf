// DecodeStream and each of its paths against the same stream decoded code by
// code with the plain shift-and-add DecodeNibble, on three kinds of codes:
// a quiet chord, the same chord driven past full scale so that the clamps act,
// and uniform random codes (noise, percussion).

#include "decoder.h"
#include "decoder_paths.h"
#include "sound_kinds.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace qvs;

namespace {

constexpr std::size_t BenchDataBytes = 1 << 20;

// Only the two sizes are set. Each data byte holds two 4-bit codes and each code becomes a 16-bit
// sample, hence four PCM bytes for one of data: 1048576 give 4194304.
SoundHeader BenchHeader() {
    SoundHeader header{};
    header.DataBytes = static_cast<std::int32_t>(BenchDataBytes);
    header.PcmBytes = 4 * header.DataBytes;
    return header;
}

// The baseline: groups of 8 bytes, four of left codes and then four of right, written as
// interleaved left and right samples. Both channel states start at zero and carry over from group
// to group. DataBytes must be a multiple of 8, since whole groups are read.
void ShiftAndAddStream(const std::uint8_t* data, std::int16_t* samples, const SoundHeader& header) {
    ChannelState left{0, 0};
    ChannelState right{0, 0};
    const auto bytes = static_cast<std::size_t>(header.DataBytes);
    for (std::size_t g = 0; g < bytes; g += 8) {
        std::uint32_t lw = 0;
        std::uint32_t rw = 0;
        for (unsigned b = 0; b < 4; ++b) {
            // Puts the first byte lowest whatever the host's byte order, so that codes come out
            // low nibble first: bytes 21 43 65 87 (hexadecimal) make 0x87654321, read as 1, 2, 3
            // and so on to 8.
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
    std::vector<std::uint8_t> data = SoundData(kind, BenchDataBytes);
    // Two samples for each data byte, one per code. Both buffers are made before the timed loop,
    // so neither their allocation nor the making of the codes is measured.
    std::vector<std::int16_t> samples(2 * data.size());
    SoundHeader header = BenchHeader();
    for (auto _ : state) {
        decode(data.data(), samples.data(), header);
        // Nothing reads the samples, so without these two calls the compiler could drop the
        // decoding as dead work.
        benchmark::DoNotOptimize(samples.data());
        benchmark::ClobberMemory();
    }
    // Counts the bytes of codes read, not the PCM written, which is four times as much.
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
    // Has to come before any call of the decoder, as AVX2 instructions fault on a CPU without
    // them. RunDecoder makes no such check, so this path is registered through RunAvx2 and not
    // through the macro.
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
