#pragma once

#include <cstdint>

namespace qvs {

constexpr std::int64_t SoundHeaderSize = 24;

// The rate every QVS file is decoded at, and a WAV file must have to be
// coded as one.
constexpr std::uint32_t QvsSampleRate = 44100;

// The 24-byte header of a QVS file, field by field as it lies in the file.
struct SoundHeader {
    std::uint8_t Reserved0[4];
    std::int32_t DataBytes;
    std::int32_t PcmBytes;
    std::uint8_t Reserved12[4];
    std::int16_t LeftPredictor;
    std::uint8_t LeftStepIndex;
    std::uint8_t Reserved19;
    std::int16_t RightPredictor;
    std::uint8_t RightStepIndex;
    std::uint8_t Reserved23;
};
static_assert(sizeof(SoundHeader) == SoundHeaderSize);

// Takes the header apart from its little-endian bytes.
SoundHeader ParseSoundHeader(const std::uint8_t (&bytes)[SoundHeaderSize]);

// True when a header of a file of fileLength bytes describes a valid QVS file.
// Computed in 64 bits so that no sum or product wraps.
bool IsValidSoundHeader(const SoundHeader& header, std::int64_t fileLength);

// Lays the header out as its 24 little-endian bytes.
void WriteSoundHeader(const SoundHeader& header, std::uint8_t (&bytes)[SoundHeaderSize]);

} // namespace qvs
