#pragma once

#include <string>

// Converts the WAV file path into the QVS file beside it (QvsOutputName),
// printing at most one indented line. True when the QVS file was written.
bool ConvertWave(const std::string& path);
