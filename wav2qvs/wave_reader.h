#pragma once

#include "host.h"

#include <cstdint>
#include <string>

// A WAV file's sound as the encoder takes it.
struct WaveSound {
    int Channels = 0; // 1 or 2
    std::uint32_t Frames = 0;
    // The data chunk's bytes, read in place: its first Frames * Channels
    // 16-bit samples, interleaved, in host byte order.
    HostBuffer Data;
};

// Reads a WAV file from the start of file, which is length bytes long:
// RIFF/WAVE with chunks in any order (unknown ones skipped, odd sizes
// padded), 16-bit PCM (format 1, or WAVE_FORMAT_EXTENSIBLE with the PCM
// sub-format), mono or stereo, 44100 Hz. A data chunk that claims more than
// the file holds is taken to its end in whole frames. False when the file
// is not such a file or cannot be read, with the indented line that says
// why in line and no buffer held.
bool ReadWave(HostFile file, std::int64_t length, WaveSound& sound, std::string& line);
