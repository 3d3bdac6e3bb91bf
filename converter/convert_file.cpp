#include "convert_file.h"

#include "console.h"
#include "decoder.h"
#include "fatal.h"
#include "wave_header.h"

#include <bit>
#include <cstddef>

namespace {

// One record for the whole run; only its sizes change from file to file.
WaveHeader OutputHeader = NewWaveHeader();

void SamplesToLittleEndian(std::int16_t* samples, std::uint64_t count) {
    if constexpr (std::endian::native == std::endian::big) {
        for (std::uint64_t i = 0; i < count; ++i) {
            auto value = static_cast<std::uint16_t>(samples[i]);
            samples[i] = static_cast<std::int16_t>((value >> 8) | (value << 8));
        }
    }
}

void WriteOutput(HostFile input, const std::string& outputPath, const std::uint8_t* data,
                 HostBuffer& samples, const SoundHeader& header) {
    HostFile output;
    if (!HostCreate(output, outputPath, input)) {
        ConsoleLine("  write error");
        return;
    }
    auto* pcm = static_cast<std::int16_t*>(samples.Data);
    DecodeStream(data, pcm, header);
    SamplesToLittleEndian(pcm, samples.Bytes / 2);
    std::uint8_t headerBytes[WaveHeaderSize];
    StoreWaveHeader(OutputHeader, headerBytes);
    const HostBytes pieces[] = {{headerBytes, WaveHeaderSize}, {samples.Data, samples.Bytes}};
    if (!HostWrite(output, pieces, 2)) {
        ConsoleLine("  write error");
    }
    if (!HostClose(output)) {
        FailRun(FailureKind::InputOutput, HostLastError());
    }
}

} // namespace

void ConvertFile(HostFile file, const std::string& path, const SoundHeader& header) {
    // The header test guarantees both sizes are non-negative.
    auto dataBytes = static_cast<std::uint64_t>(header.DataBytes);
    auto pcmBytes = static_cast<std::uint64_t>(static_cast<std::uint32_t>(header.PcmBytes));
    HostBuffer data;
    HostBuffer samples;
    if (!HostAllocate(data, dataBytes) || !HostAllocate(samples, pcmBytes)) {
        HostRelease(data);
        ConsoleLine("  not enough memory");
        return;
    }
    std::uint64_t got = 0;
    if (!HostRead(file, data.Data, dataBytes, got) || got != dataBytes) {
        ConsoleLine("  read error");
    } else {
        FillWaveHeader(OutputHeader, static_cast<std::uint32_t>(pcmBytes));
        WriteOutput(file, path + ".wav", static_cast<const std::uint8_t*>(data.Data), samples,
                    header);
    }
    HostRelease(samples);
    HostRelease(data);
}
