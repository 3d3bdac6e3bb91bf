#pragma once

#include "host.h"

#include <string>

// Opens path for reading only.
bool OpenSoundFile(HostFile& file, const std::string& path);

// Converts every file that matches mask, one console line per file and one
// indented line per failure.
void ConvertMatches(const std::string& mask);
