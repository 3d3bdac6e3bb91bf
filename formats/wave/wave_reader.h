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
// RIFF/WAVE, or RF64/BW64 with the data size in a ds64 chunk, with chunks in
// any order (unknown ones skipped, odd sizes padded, a missing pad byte
// noticed), 16-bit PCM (format 1, or WAVE_FORMAT_EXTENSIBLE with the PCM
// sub-format), mono or stereo, 44100 Hz. A data size of 0xFFFFFFFF, or of 0
// after the format chunk, is what a recorder leaves until it is stopped: the
// data then runs to the end of the file, in whole frames, unless after a 0
// the rest of the file is whole chunks (an empty data chunk). Any other size
// is the data's: a file that holds fewer whole frames than it names is
// refused as cut short. False when the file is not such a file, holds no
// frames, or cannot be read, with the indented line that says why in line
// and no buffer held.
bool ReadWave(HostFile file, std::int64_t length, WaveSound& sound, std::string& line);
