#include "wave_check.h"

#include <cstdlib>
#include <cstring>

namespace web {

namespace {

bool ReadMemory(void* context, void* buffer, std::uint64_t count, std::uint64_t& got) {
    auto& file = *static_cast<MemoryWave*>(context);
    const std::size_t left = file.Size - file.Position;
    got = count < left ? count : left;
    if (got > 0) {
        std::memcpy(buffer, file.Bytes + file.Position, static_cast<std::size_t>(got));
    }
    file.Position += static_cast<std::size_t>(got);
    return true;
}

bool AllocateMemory(void*, std::uint64_t bytes, void*& data) {
    if (bytes > SIZE_MAX) {
        return false;
    }
    // One byte at least, so that an empty data chunk has room too.
    data = std::malloc(bytes > 0 ? static_cast<std::size_t>(bytes) : 1);
    return data != nullptr;
}

void ReleaseMemory(void*, void* data, std::uint64_t) {
    std::free(data);
}

} // namespace

wave::WaveSource MemorySource(MemoryWave& file) {
    return wave::WaveSource{ReadMemory, AllocateMemory, ReleaseMemory, &file};
}

bool CheckWave(MemoryWave& file, wave::WaveSound& sound, std::string& line) {
    file.Position = 0;
    const wave::WaveSource source = MemorySource(file);
    if (wave::ReadWave(source, static_cast<std::int64_t>(file.Size), sound, line)) {
        return true;
    }
    // The page shows the words alone, not as a line under a file's name.
    const std::size_t indent = line.find_first_not_of(' ');
    line.erase(0, indent == std::string::npos ? line.size() : indent);
    return false;
}

} // namespace web
