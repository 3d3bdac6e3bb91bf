/*
 * Turns an encoded sound into a WAV file in memory, and that file into floats for playing.
 * ReadSound is the gate: DecodeToWave takes its sizes from the header only once that has passed.
 * ListenSamples then works from the finished WAV alone, skipping its header and reading two 16-bit
 * samples to a frame.
 */
#include "sound_member.h"

#include "decoder.h"
#include "little_endian.h"
#include "wave_header.h"

#include <cstring>

namespace web {

using namespace qvs;
using namespace wave;

bool ReadSound(const std::uint8_t* first, std::size_t available, std::uint64_t length,
               SoundHeader& header) {
    // The header is parsed from available bytes but checked against length, so the start of a file
    // is enough to judge the whole.
    if (available < SoundHeaderSize) {
        return false;
    }
    std::uint8_t bytes[SoundHeaderSize];
    std::memcpy(bytes, first, sizeof bytes);
    header = ParseSoundHeader(bytes);
    return IsValidSoundHeader(header, static_cast<std::int64_t>(length));
}

bool DecodeToWave(const std::uint8_t* bytes, std::size_t size, ByteBuffer& wave) {
    SoundHeader header{};
    if (!ReadSound(bytes, size, size, header)) {
        return false;
    }
    const auto dataBytes = static_cast<std::size_t>(header.DataBytes);
    // Each data byte decodes to four bytes of PCM, two 16-bit samples: 1000 data bytes need 4000
    // after the header.
    const std::size_t pcmBytes = 4 * dataBytes;
    if (!Resize(wave, WaveHeaderSize + pcmBytes)) {
        return false;
    }
    WaveHeader out = NewWaveHeader();
    SetWaveSizes(out, static_cast<std::uint32_t>(header.PcmBytes));
    std::uint8_t headerBytes[WaveHeaderSize];
    StoreWaveHeader(out, headerBytes);
    std::memcpy(wave.Data, headerBytes, WaveHeaderSize);
    // The samples go straight into place, then into the file's byte order.
    std::uint8_t* pcm = wave.Data + WaveHeaderSize;
    DecodeStream(bytes + SoundHeaderSize, reinterpret_cast<std::int16_t*>(pcm), header);
    // The decoder leaves samples in the machine's own order; each is read that way and stored back
    // low byte first, which changes nothing on a little-endian machine.
    for (std::size_t i = 0; i < pcmBytes; i += 2) {
        std::int16_t sample = 0;
        std::memcpy(&sample, pcm + i, 2);
        Store16(pcm + i, static_cast<std::uint16_t>(sample));
    }
    return true;
}

bool ListenSamples(const ByteBuffer& wave, ByteBuffer& samples) {
    const std::size_t frames = wave.Size < WaveHeaderSize ? 0 : (wave.Size - WaveHeaderSize) / 4;
    if (!Resize(samples, frames * 2 * sizeof(float))) {
        return false;
    }
    const std::uint8_t* pcm = wave.Data + WaveHeaderSize;
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::size_t channel = 0; channel < 2; ++channel) {
            const auto value = static_cast<std::int16_t>(Load16(pcm + 4 * i + 2 * channel));
            const float level = static_cast<float>(value) / 32768.0f;
            // Interleaved frames become two runs: with 3 frames, the right sample of frame 1 goes
            // to float 1 * 3 + 1 = 4.
            std::memcpy(samples.Data + (channel * frames + i) * sizeof(float), &level,
                        sizeof level);
        }
    }
    return true;
}

} // namespace web
