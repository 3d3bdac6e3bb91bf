#pragma once

#include "host.h"
#include "sound_header.h"

#include <string>

// Converts the valid QVS file open as file (positioned at its data) into
// path + ".wav". Reports its failures on the console; leaves file open.
void ConvertFile(HostFile file, const std::string& path, const SoundHeader& header);
