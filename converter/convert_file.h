#pragma once

#include "host.h"
#include "sound_header.h"

#include <cstdint>
#include <string>

namespace tambrix {

// The samples are decoded and written this many bytes at a time, so that the
// sample side needs one small buffer whatever the file's size. A multiple of
// 32 (a whole group of data per 32 bytes of samples).
constexpr std::uint64_t SliceSampleBytes = 256 << 10;

// Converts the valid QVS file open as file (positioned at its data) into
// path + ".wav". Reports its failures on the console; leaves file open.
void ConvertFile(sound_host::HostFile file, const std::string& path, const qvs::SoundHeader& header);

} // namespace tambrix
