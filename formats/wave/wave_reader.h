#pragma once

#include <cstdint>
#include <string>

namespace wave {

// Where the reader takes a file's bytes from, in order from its start, and
// the room for its samples: a program's file and buffers, or memory.
struct WaveSource {
    // Reads until count bytes arrived or the file ended; false on a failure.
    bool (*Read)(void* context, void* buffer, std::uint64_t count, std::uint64_t& got);
    // Room for bytes bytes, which it need not clear; false when there is
    // none. Zero bytes always succeed.
    bool (*Allocate)(void* context, std::uint64_t bytes, void*& data);
    void (*Release)(void* context, void* data, std::uint64_t bytes);
    void* Context;
};

// A WAV file's sound as the encoder takes it.
struct WaveSound {
    int Channels = 0; // 1 or 2
    std::uint32_t Frames = 0;
    // The room the data chunk was read into, Bytes long. It begins with the
    // sound's Frames * Channels 16-bit samples at 44100 Hz, interleaved, in
    // host byte order: the data's own bytes, or what they were converted
    // to in place.
    void* Data = nullptr;
    std::uint64_t Bytes = 0;
    // For converted samples the indented line that says from what ("  converted
    // from 48000 Hz, 32-bit float", and how many samples were clipped);
    // empty for 16-bit PCM at 44100 Hz, taken as it is.
    std::string Conversion;
};

// Reads a WAV file from the start of source, which is length bytes long:
// RIFF/WAVE, or RF64/BW64 with the data size in a ds64 chunk, with chunks in
// any order (unknown ones skipped, odd sizes padded, a missing pad byte
// noticed); 8-bit unsigned or 16-, 24- or 32-bit signed PCM, or 32- or
// 64-bit float (format 1 or 3, or WAVE_FORMAT_EXTENSIBLE with either
// sub-format); mono or stereo; 8000 to 192000 Hz. Anything but 16-bit PCM at
// 44100 Hz is converted to it (ConvertInPlace), to ConvertedFrames frames.
// A data size of 0xFFFFFFFF, or of 0
// after the format chunk, is what a recorder leaves until it is stopped: the
// data then runs to the end of the file, in whole frames, unless after a 0
// the rest of the file is whole chunks (an empty data chunk). Any other size
// is the data's: a file that holds fewer whole frames than it names is
// refused as cut short. False when the file is not such a file, holds no
// frames, or cannot be read, with the indented line that says why in line
// and no room held.
bool ReadWave(const WaveSource& source, std::int64_t length, WaveSound& sound,
              std::string& line);

// Gives the sound's room back to the source.
void ReleaseWave(const WaveSource& source, WaveSound& sound);

} // namespace wave
