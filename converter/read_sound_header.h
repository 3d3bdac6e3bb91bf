#pragma once

#include "host.h"
#include "sound_header.h"

// Reads the header from the start of file and tests it; leaves file at the
// first data byte. A failed read or length query ends the run.
bool ReadSoundHeader(HostFile file, SoundHeader& header);
