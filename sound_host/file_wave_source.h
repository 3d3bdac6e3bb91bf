#pragma once

#include "host.h"
#include "wave_reader.h"

namespace sound_host {

// The WAV reader's bytes from an open file, and the room for its samples
// from the host's buffers. file stays the caller's and must outlive the
// source.
wave::WaveSource FileWaveSource(HostFile& file);

} // namespace sound_host
