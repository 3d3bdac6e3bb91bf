/*
 * Adapts the host's file and buffer calls to the callbacks of a WaveSource, with the HostFile's
 * address as the context.
 */
#include "file_wave_source.h"

namespace sound_host {

namespace {

bool ReadFile(void* context, void* buffer, std::uint64_t count, std::uint64_t& got) {
    return HostRead(*static_cast<HostFile*>(context), buffer, count, got);
}

bool AllocateBuffer(void*, std::uint64_t bytes, void*& data) {
    HostBuffer buffer;
    if (!HostAllocate(buffer, bytes)) {
        return false;
    }
    data = buffer.Data;
    return true;
}

void ReleaseBuffer(void*, void* data, std::uint64_t bytes) {
    // AllocateBuffer handed out only the pointer, so the HostBuffer is rebuilt from it and the
    // caller's byte count.
    HostBuffer buffer{data, bytes};
    HostRelease(buffer);
}

} // namespace

wave::WaveSource FileWaveSource(HostFile& file) {
    return wave::WaveSource{ReadFile, AllocateBuffer, ReleaseBuffer, &file};
}

} // namespace sound_host
