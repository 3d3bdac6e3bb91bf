// Drives the encoder over a WAV file for the benchmarks:
//   encode_wav IN.wav OUT.qvs [greedy | WIDTH CANDIDATES]
// writes OUT.qvs and prints the signal-to-noise ratio of the encoder's
// reconstruction against the input, in dB.

#include "encoder.h"
#include "trellis.h"
#include "wav_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool Write(void* context, const std::uint8_t* bytes, std::size_t count) {
    return std::fwrite(bytes, 1, count, static_cast<std::FILE*>(context)) == count;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: encode_wav IN.wav OUT.qvs [greedy | WIDTH CANDIDATES]\n");
        return 2;
    }
    WavSamples wav;
    if (!ReadWav(argv[1], wav) || wav.Channels < 1 || wav.Channels > 2) {
        std::fprintf(stderr, "encode_wav: %s: not a 16-bit mono or stereo WAV file\n", argv[1]);
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "encode_wav: cannot create %s\n", argv[2]);
        return 1;
    }
    const auto frames = static_cast<std::uint32_t>(wav.Samples.size() / static_cast<std::size_t>(wav.Channels));
    std::vector<std::int16_t> decoded(2 * std::size_t{frames});
    bool ok = false;
    if (argc == 4 && std::string(argv[3]) == "greedy") {
        ok = EncodeQvsGreedy(wav.Samples.data(), frames, wav.Channels, SoundHeader{}, Write, out,
                             decoded.data());
    } else {
        SearchParams params;
        if (argc == 5) {
            params.Width = std::atoi(argv[3]);
            params.Candidates = std::atoi(argv[4]);
            if (const char* near = std::getenv("NEAR")) {
                params.NearShift = std::atoi(near);
            }
            if (const char* round = std::getenv("ROUND")) {
                params.Round = static_cast<std::uint32_t>(std::atoi(round));
            }
        }
        ok = EncodeQvsWith(params, wav.Samples.data(), frames, wav.Channels, SoundHeader{}, Write,
                           out, decoded.data());
    }
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "encode_wav: writing %s failed\n", argv[2]);
        return 1;
    }
    double signal = 0;
    double noise = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const std::size_t frame = i / 2;
        const std::size_t channel = wav.Channels == 2 ? i % 2 : 0;
        const double x = wav.Samples[frame * static_cast<std::size_t>(wav.Channels) + channel];
        signal += x * x;
        noise += (x - decoded[i]) * (x - decoded[i]);
    }
    std::printf("%.2f\n", 10 * std::log10(signal / (noise > 0 ? noise : 1)));
    return 0;
}
