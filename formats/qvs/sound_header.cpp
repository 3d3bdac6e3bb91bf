/*
 * Converts the sound header between its 24 file bytes and the struct, and checks its sizes against
 * a file length. Fields are moved one by one at fixed offsets, and the reserved bytes are carried
 * through, so parsing and then writing gives back the same bytes.
 */
#include "sound_header.h"

#include "little_endian.h"

#include <cstring>

namespace qvs {

SoundHeader ParseSoundHeader(const std::uint8_t (&bytes)[SoundHeaderSize]) {
    SoundHeader header{};
    std::memcpy(header.Reserved0, bytes, 4);
    // Parsing rejects nothing: bytes FF FF FF FF become -1 here, and IsValidSoundHeader turns that
    // down.
    header.DataBytes = static_cast<std::int32_t>(Load32(bytes + 4));
    header.PcmBytes = static_cast<std::int32_t>(Load32(bytes + 8));
    std::memcpy(header.Reserved12, bytes + 12, 4);
    header.LeftPredictor = static_cast<std::int16_t>(Load16(bytes + 16));
    header.LeftStepIndex = bytes[18];
    header.Reserved19 = bytes[19];
    header.RightPredictor = static_cast<std::int16_t>(Load16(bytes + 20));
    header.RightStepIndex = bytes[22];
    header.Reserved23 = bytes[23];
    return header;
}

bool IsValidSoundHeader(const SoundHeader& header, std::int64_t fileLength) {
    std::int64_t dataBytes = header.DataBytes;
    // Extra bytes after the data are accepted: with DataBytes 100, any length from 124 up passes.
    if (fileLength < dataBytes + SoundHeaderSize) {
        return false;
    }
    // A data byte holds two 4-bit codes, each decoded to a 16-bit sample, hence four PCM bytes.
    if (std::int64_t{header.PcmBytes} != 4 * dataBytes) {
        return false;
    }
    // A negative size would otherwise pass (-8 and -32 agree) and ask for
    // buffers that cannot exist.
    return dataBytes >= 0;
}

void WriteSoundHeader(const SoundHeader& header, std::uint8_t (&bytes)[SoundHeaderSize]) {
    std::memcpy(bytes, header.Reserved0, 4);
    Store32(bytes + 4, static_cast<std::uint32_t>(header.DataBytes));
    Store32(bytes + 8, static_cast<std::uint32_t>(header.PcmBytes));
    std::memcpy(bytes + 12, header.Reserved12, 4);
    Store16(bytes + 16, static_cast<std::uint16_t>(header.LeftPredictor));
    bytes[18] = header.LeftStepIndex;
    bytes[19] = header.Reserved19;
    Store16(bytes + 20, static_cast<std::uint16_t>(header.RightPredictor));
    bytes[22] = header.RightStepIndex;
    bytes[23] = header.Reserved23;
}

} // namespace qvs
