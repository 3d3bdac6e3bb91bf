#pragma once

#include "host.h"
#include "sound_header.h"

namespace tambrix {

// Reads the header from the start of file and tests it; leaves file at the
// first data byte. A failed read or length query ends the run.
bool ReadSoundHeader(sound_host::HostFile file, qvs::SoundHeader& header);

} // namespace tambrix
