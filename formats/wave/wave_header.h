#pragma once

#include <cstdint>

namespace wave {

constexpr std::uint32_t WaveHeaderSize = 44;

// The 44-byte header of a PCM WAV file, field by field as it lies in the file.
struct WaveHeader {
    char RiffId[4];
    std::uint32_t RiffSize;
    char WaveId[4];
    char FormatId[4];
    std::uint32_t FormatSize;
    std::uint16_t FormatTag;
    std::uint16_t Channels;
    std::uint32_t SampleRate;
    std::uint32_t ByteRate;
    std::uint16_t BlockAlign;
    std::uint16_t BitsPerSample;
    char DataId[4];
    std::uint32_t DataSize;
};
static_assert(sizeof(WaveHeader) == WaveHeaderSize);

// A header with every field that is the same for each output set: the tags,
// the format and the sample layout. Only the two sizes are left.
WaveHeader NewWaveHeader();

// Sets the two sizes for an output of pcmBytes bytes of samples.
void SetWaveSizes(WaveHeader& header, std::uint32_t pcmBytes);

// The header's little-endian bytes.
void StoreWaveHeader(const WaveHeader& header, std::uint8_t (&bytes)[WaveHeaderSize]);

} // namespace wave
