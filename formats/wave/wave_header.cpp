/*
 * Builds a WAV header in three steps: the fixed fields, the two sizes once the sample bytes are
 * known, then the bytes in file order. Both sizes are zero until SetWaveSizes runs, so it comes
 * before StoreWaveHeader.
 */
#include "wave_header.h"

#include "little_endian.h"
#include "sound_header.h"

#include <cstring>

namespace wave {

using namespace qvs;

namespace {

constexpr std::uint16_t OutputChannels = 2;
constexpr std::uint16_t OutputBitsPerSample = 16;

} // namespace

WaveHeader NewWaveHeader() {
    WaveHeader header{};
    std::memcpy(header.RiffId, "RIFF", 4);
    std::memcpy(header.WaveId, "WAVE", 4);
    std::memcpy(header.FormatId, "fmt ", 4);
    // Counts the format fields that follow, FormatTag to BitsPerSample.
    header.FormatSize = 16;
    header.FormatTag = 1;
    header.Channels = OutputChannels;
    header.SampleRate = QvsSampleRate;
    header.ByteRate = OutputChannels * QvsSampleRate * 2;
    header.BlockAlign = OutputChannels * 2;
    header.BitsPerSample = OutputBitsPerSample;
    std::memcpy(header.DataId, "data", 4);
    return header;
}

void SetWaveSizes(WaveHeader& header, std::uint32_t pcmBytes) {
    // The 44 header bytes less the 8 of the RIFF ID and this size itself; a pcmBytes above
    // 4294967259 would wrap the sum.
    header.RiffSize = pcmBytes + 36;
    header.DataSize = pcmBytes;
}

void StoreWaveHeader(const WaveHeader& header, std::uint8_t (&bytes)[WaveHeaderSize]) {
    // IDs are copied as characters; numbers go through Store16 and Store32, whatever the host's
    // byte order.
    std::memcpy(bytes, header.RiffId, 4);
    Store32(bytes + 4, header.RiffSize);
    std::memcpy(bytes + 8, header.WaveId, 4);
    std::memcpy(bytes + 12, header.FormatId, 4);
    Store32(bytes + 16, header.FormatSize);
    Store16(bytes + 20, header.FormatTag);
    Store16(bytes + 22, header.Channels);
    Store32(bytes + 24, header.SampleRate);
    Store32(bytes + 28, header.ByteRate);
    Store16(bytes + 32, header.BlockAlign);
    Store16(bytes + 34, header.BitsPerSample);
    std::memcpy(bytes + 36, header.DataId, 4);
    Store32(bytes + 40, header.DataSize);
}

} // namespace wave
