// Drives the encoder over a WAV file for the benchmarks:
//   encode_wav [--greedy] [--width N] [--candidates N] [--near N] [--nearest-only] [--quiet] IN.wav
//   OUT.qvs
// writes OUT.qvs and, unless --quiet, prints the signal-to-noise ratio of the
// encoder's reconstruction against the input in dB (--quiet keeps no
// reconstruction, for the memory figure).

#include "encoder.h"
#include "host.h"
#include "trellis.h"
#include "wav_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace qvs;

namespace {

// Parses the options, loads the whole WAV file and hands its samples to the greedy or the
// searching encoder, which sends its output through Write; that takes the context as the open
// stream and returns false on a short write. Unless quiet, the encoder also fills a
// reconstruction, which main compares with the input. The output is opened only after the input
// has been read and accepted, so a bad input leaves an existing OUT as it was.
bool Write(void* context, const std::uint8_t* bytes, std::size_t count) {
    return std::fwrite(bytes, 1, count, static_cast<std::FILE*>(context)) == count;
}

int Usage() {
    std::fprintf(
        stderr,
        "usage: encode_wav [--greedy] [--width N] [--candidates N] [--near N] [--nearest-only] "
        "[--one-thread] [--quiet] IN.wav OUT.qvs\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    SearchParams params;
    bool greedy = false;
    bool quiet = false;
    bool oneThread = false;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--greedy") {
            greedy = true;
        } else if (arg == "--one-thread") {
            oneThread = true;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--nearest-only") {
            params.FarCodes = false;
        } else if (arg == "--near" && i + 1 < argc) {
            params.NearShift = std::atoi(argv[++i]);
        } else if ((arg == "--width" || arg == "--candidates") && i + 1 < argc) {
            (arg == "--width" ? params.Width : params.Candidates) = std::atoi(argv[++i]);
        } else {
            // Anything unrecognised counts as a path, also an option whose value is missing;
            // together with IN and OUT that makes three and ends in the usage message.
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) {
        return Usage();
    }
    WavSamples wav;
    if (!ReadWav(paths[0], wav) || wav.Channels < 1 || wav.Channels > 2) {
        std::fprintf(stderr, "encode_wav: %s: not a 16-bit mono or stereo WAV file\n",
                     paths[0].c_str());
        return 1;
    }
    std::FILE* out = std::fopen(paths[1].c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "encode_wav: cannot create %s\n", paths[1].c_str());
        return 1;
    }
    const auto frames =
        static_cast<std::uint32_t>(wav.Samples.size() / static_cast<std::size_t>(wav.Channels));
    // Two values a frame even for mono input; under --quiet the null pointer asks for no
    // reconstruction.
    std::vector<std::int16_t> decoded(quiet ? 0 : 2 * std::size_t{frames});
    std::int16_t* reconstruction = quiet ? nullptr : decoded.data();
    // The greedy encoder takes neither params nor a thread runner, so the search options and
    // --one-thread change nothing with --greedy.
    const bool ok = greedy ? EncodeQvsGreedy(wav.Samples.data(), frames, wav.Channels,
                                             SoundHeader{}, Write, out, reconstruction)
                           : EncodeQvsWith(params, wav.Samples.data(), frames, wav.Channels,
                                           SoundHeader{}, Write, out, reconstruction,
                                           oneThread ? nullptr : &sound_host::HostRunPair);
    // Closing comes first in the condition so that it happens even after a failed encode; buffered
    // bytes may also fail to be written only at this point.
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "encode_wav: writing %s failed\n", paths[1].c_str());
        return 1;
    }
    if (!quiet) {
        double signal = 0;
        double noise = 0;
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            // For i = 5, stereo compares with frame 2, channel 1; mono compares both decoded
            // channels with the single input channel.
            const std::size_t frame = i / 2;
            const std::size_t channel = wav.Channels == 2 ? i % 2 : 0;
            const double x = wav.Samples[frame * static_cast<std::size_t>(wav.Channels) + channel];
            signal += x * x;
            noise += (x - decoded[i]) * (x - decoded[i]);
        }
        // A perfect reconstruction has zero noise; 1 stands in to avoid dividing by zero.
        std::printf("%.2f\n", 10 * std::log10(signal / (noise > 0 ? noise : 1)));
    }
    return 0;
}
