/*
 * Decodes a QVS file slice by slice and compares it with 16-bit samples in memory, stopping at the
 * first slice that differs or comes up short. Frame counts are compared first, so a sound of
 * another length costs no read.
 */
#include "same_sound.h"

#include "decoder.h"

#include <algorithm>
#include <cstring>

namespace wave {

using namespace qvs;

bool SameLength(const SoundHeader& header, const WaveSound& sound) {
    // Each data byte codes one frame of both channels, so bytes compare directly with frames.
    return static_cast<std::uint32_t>(header.DataBytes) == sound.Frames;
}

bool SameSound(const WaveSource& source, const SoundHeader& header, const WaveSound& sound) {
    if (!SameLength(header, sound)) {
        return false;
    }
    const auto* samples = static_cast<const std::int16_t*>(sound.Data);
    // Whole groups of codes, so that each slice decodes on from the last.
    constexpr std::uint32_t Slice = 4096;
    std::uint8_t data[Slice];
    std::int16_t decoded[2 * Slice];
    std::uint64_t got = 0;
    // Read only to move the source past the header; the first slice overwrites these bytes.
    bool same = source.Read(source.Context, data, SoundHeaderSize, got) && got == SoundHeaderSize;
    StreamState state = StreamStart(header);
    for (std::uint32_t done = 0; same && done < sound.Frames;) {
        const std::uint32_t frames = std::min(Slice, sound.Frames - done);
        same = source.Read(source.Context, data, frames, got) && got == frames;
        if (!same) {
            break;
        }
        DecodeSlice(data, frames, decoded, state);
        if (sound.Channels == 2) {
            // A frame is two samples, four bytes; done is widened first because doubling it could
            // wrap in 32 bits.
            same = std::memcmp(decoded, samples + 2 * std::size_t{done},
                               4 * std::size_t{frames}) == 0;
        } else {
            for (std::uint32_t k = 0; same && k < frames; ++k) {
                const std::int16_t value = samples[done + k];
                same = decoded[2 * k] == value && decoded[2 * k + 1] == value;
            }
        }
        done += frames;
    }
    return same;
}

} // namespace wave
