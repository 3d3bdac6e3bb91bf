#pragma once

#include <string>

namespace tambrix {

// Converts every file that matches mask, one console line per file and one
// indented line per failure.
void ConvertMatches(const std::string& mask);

} // namespace tambrix
