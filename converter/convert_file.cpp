#include "convert_file.h"

#include "console.h"
#include "decoder.h"
#include "error_line.h"
#include "fatal.h"
#include "wave_header.h"

#include <bit>
#include <cstddef>

namespace tambrix {

using namespace qvs;
using namespace sound_host;
using namespace wave;

namespace {

// One record for the whole run, its fixed fields set here; only its sizes
// change from file to file, set as it is written.
WaveHeader OutputHeader = NewWaveHeader();

void SamplesToLittleEndian(std::int16_t* samples, std::uint64_t count) {
    if constexpr (std::endian::native == std::endian::big) {
        for (std::uint64_t i = 0; i < count; ++i) {
            auto value = static_cast<std::uint16_t>(samples[i]);
            samples[i] = static_cast<std::int16_t>((value >> 8) | (value << 8));
        }
    }
}

// The console's line for a failed create or write, and on standard error
// the system's cause, which the line leaves out.
void WriteError(const std::string& outputPath) {
    const int code = HostLastError();
    ConsoleLine("  write error");
    CauseLine(outputPath, code);
}

// Decodes the data a slice at a time into the slice buffer, writing each slice
// as it is made, the header with the first. A failed write ends the output:
// what was written stays, the rest is not decoded.
void WriteOutput(HostFile input, const std::string& outputPath, const std::uint8_t* data,
                 HostBuffer& slice, const SoundHeader& header) {
    HostFile output;
    if (!HostCreate(output, outputPath, input)) {
        WriteError(outputPath);
        return;
    }
    auto* pcm = static_cast<std::int16_t*>(slice.Data);
    auto dataBytes = static_cast<std::uint64_t>(header.DataBytes);
    // The header test guarantees PcmBytes is 4 * DataBytes, not negative.
    SetWaveSizes(OutputHeader, static_cast<std::uint32_t>(header.PcmBytes));
    std::uint8_t headerBytes[WaveHeaderSize];
    StoreWaveHeader(OutputHeader, headerBytes);
    StreamState state = StreamStart(header);
    std::uint64_t done = 0;
    do {
        std::uint64_t bytes =
            dataBytes - done < slice.Bytes / 4 ? dataBytes - done : slice.Bytes / 4;
        DecodeSlice(data + done, static_cast<std::size_t>(bytes), pcm, state);
        SamplesToLittleEndian(pcm, 2 * bytes);
        const HostBytes pieces[] = {{headerBytes, WaveHeaderSize}, {pcm, 4 * bytes}};
        const bool first = done == 0;
        if (!HostWrite(output, first ? pieces : pieces + 1, first ? 2 : 1)) {
            WriteError(outputPath);
            break;
        }
        done += bytes;
    } while (done < dataBytes);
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
    HostBuffer slice;
    if (!HostAllocate(data, dataBytes) ||
        !HostAllocate(slice, pcmBytes < SliceSampleBytes ? pcmBytes : SliceSampleBytes)) {
        HostRelease(data);
        ConsoleLine("  not enough memory");
        return;
    }
    std::uint64_t got = 0;
    if (!HostRead(file, data.Data, dataBytes, got) || got != dataBytes) {
        ConsoleLine("  read error");
    } else {
        WriteOutput(file, path + ".wav", static_cast<const std::uint8_t*>(data.Data), slice,
                    header);
    }
    HostRelease(slice);
    HostRelease(data);
}

} // namespace tambrix
