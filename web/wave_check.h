#pragma once
// A WAV file in memory read as wav2qvs reads one from disk, with its words
// for every refusal.

#include "wave_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace web {

// The file's bytes as the reader's source; Position is how far it has read.
struct MemoryWave {
    const std::uint8_t* Bytes;
    std::size_t Size;
    std::size_t Position;
};

wave::WaveSource MemorySource(MemoryWave& file);

// Reads the sound as wav2qvs does; false with wav2qvs's line (its indent
// left off) when it would refuse the file. The sound's room is the C
// library's heap: wave::ReleaseWave with MemorySource gives it back.
bool CheckWave(MemoryWave& file, wave::WaveSound& sound, std::string& line);

} // namespace web
