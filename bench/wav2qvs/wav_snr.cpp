// wav_snr REFERENCE.wav CODED.wav: the signal-to-noise ratio of CODED against
// REFERENCE in dB, over the reference's frames (a coder may pad its last block).

#include "wav_file.h"

#include <cmath>
#include <cstdio>

int main(int argc, char** argv) {
    WavSamples reference;
    WavSamples coded;
    if (argc != 3 || !ReadWav(argv[1], reference) || !ReadWav(argv[2], coded) ||
        reference.Channels != coded.Channels || coded.Samples.size() < reference.Samples.size()) {
        std::fprintf(stderr,
                     "usage: wav_snr REFERENCE.wav CODED.wav (same channels, CODED no shorter)\n");
        return 2;
    }
    double signal = 0;
    double noise = 0;
    for (std::size_t i = 0; i < reference.Samples.size(); ++i) {
        const double x = reference.Samples[i];
        const double e = x - coded.Samples[i];
        signal += x * x;
        noise += e * e;
    }
    std::printf("%.2f\n", 10 * std::log10(signal / (noise > 0 ? noise : 1)));
    return 0;
}
