// The format cores with nothing else linked: a sound coded, decoded and put
// in a WAV file, that file read back, and an archive entry stored and read.
// Exits 0 when each comes back as it went in.

#include "archive_entry.h"
#include "decoder.h"
#include "encoder.h"
#include "wave_header.h"
#include "wave_reader.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace qvs;

namespace {

// Output callback for EncodeQvs: appends each piece, so the vector holds the bytes in the order
// they were handed over, however they were divided.
bool Collect(void* context, const std::uint8_t* bytes, std::size_t count) {
    auto& out = *static_cast<std::vector<std::uint8_t>*>(context);
    out.insert(out.end(), bytes, bytes + count);
    return true;
}

struct Memory {
    std::vector<std::uint8_t> Bytes;
    std::size_t Position = 0;
};

// Input callback for ReadWave. At the end of the data it succeeds with a short count, down to 0,
// and leaves it to the caller to compare got with count.
bool Read(void* context, void* buffer, std::uint64_t count, std::uint64_t& got) {
    auto& memory = *static_cast<Memory*>(context);
    const std::size_t left = memory.Bytes.size() - memory.Position;
    got = count < left ? count : left;
    std::memcpy(buffer, memory.Bytes.data() + memory.Position, static_cast<std::size_t>(got));
    memory.Position += static_cast<std::size_t>(got);
    return true;
}

// A request for 0 bytes succeeds with a null pointer. The size is tested apart because malloc(0)
// may itself return null, which would otherwise look like a failure.
bool Allocate(void*, std::uint64_t bytes, void*& data) {
    data = bytes > 0 ? std::malloc(static_cast<std::size_t>(bytes)) : nullptr;
    return bytes == 0 || data != nullptr;
}

void Release(void*, void* data, std::uint64_t) {
    std::free(data);
}

} // namespace

// The exit code tells which step failed: 1 encoding, 2 decoding, 3 the WAV file, 4 the archive
// entry.
int main() {
    constexpr std::uint32_t Frames = 1000;
    std::vector<std::int16_t> samples(2 * Frames);
    for (std::uint32_t i = 0; i < Frames; ++i) {
        // The subtraction is unsigned and wraps for remainders below 1000; the cast to 16 bits
        // brings the negative value back, so i = 0 gives -1000. The left channel spans -1000 to
        // 999, the right -499 to 500.
        samples[2 * i] = static_cast<std::int16_t>((i * 37) % 2000 - 1000);
        samples[2 * i + 1] = static_cast<std::int16_t>(500 - (i * 11) % 1000);
    }
    std::vector<std::uint8_t> qvs;
    std::vector<std::int16_t> reconstruction(2 * Frames);
    if (!EncodeQvs(samples.data(), Frames, 2, SoundHeader{}, Collect, &qvs,
                   reconstruction.data())) {
        return 1;
    }
    std::uint8_t head[SoundHeaderSize];
    std::memcpy(head, qvs.data(), sizeof head);
    std::vector<std::int16_t> decoded(2 * Frames);
    DecodeStream(qvs.data() + SoundHeaderSize, decoded.data(), ParseSoundHeader(head));
    // The coding is lossy, so the decoder is held to the samples the encoder says will come out,
    // not to the ones that went in.
    if (decoded != reconstruction) {
        return 2;
    }

    wave::WaveHeader header = wave::NewWaveHeader();
    // A frame is two 16-bit samples, 4 bytes, so 1000 frames make 4000 bytes of sound.
    wave::SetWaveSizes(header, 4 * Frames);
    Memory file;
    file.Bytes.resize(wave::WaveHeaderSize);
    std::uint8_t headerBytes[wave::WaveHeaderSize];
    wave::StoreWaveHeader(header, headerBytes);
    std::memcpy(file.Bytes.data(), headerBytes, sizeof headerBytes);
    for (std::int16_t sample : decoded) {
        // Samples go in low byte first, as WAV stores them, whatever the byte order of the
        // machine.
        const auto value = static_cast<std::uint16_t>(sample);
        file.Bytes.push_back(static_cast<std::uint8_t>(value));
        file.Bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    const wave::WaveSource source{Read, Allocate, Release, &file};
    wave::WaveSound sound;
    std::string line;
    if (!wave::ReadWave(source, static_cast<std::int64_t>(file.Bytes.size()), sound, line) ||
        sound.Frames != Frames ||
        std::memcmp(sound.Data, decoded.data(), decoded.size() * sizeof decoded[0]) != 0) {
        return 3;
    }
    // Only after the comparison above, which still reads sound.Data; the memory goes back through
    // the same source that allocated it.
    wave::ReleaseWave(source, sound);

    archive::ArchiveEntry entry{25, 300, "TITLE.DAT"};
    unsigned char raw[archive::EntrySize];
    archive::EncodeEntry(entry, raw);
    const archive::ArchiveEntry back = archive::DecodeEntry(raw);
    return back.Offset == 25 && back.Size == 300 && std::strcmp(back.Name, "TITLE.DAT") == 0 ? 0 : 4;
}
