#pragma once

#include "host.h"

#include <string>

namespace wav2qvs {

// The command that converts the WAV file at path with sox's options into one
// wav2qvs takes, under its own name, through a temporary file beside it, as
// typed the given way: a new name would give another QVS file, and leave the
// original in place. POSIX: sox a.wav -r 44100 -b 16 a.tmp.wav && mv a.tmp.wav
// a.wav; cmd: the same in double quotes, with move /y. A name not ending in
// .wav is read as WAV by -t wav.
std::string ConversionCommand(const std::string& path, const std::string& options,
                              sound_host::ShellQuoting how);

} // namespace wav2qvs
