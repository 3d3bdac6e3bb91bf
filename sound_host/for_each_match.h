#pragma once

#include <string>

namespace sound_host {

// The batch loop both sound programs run: every file that mask matches, in
// the host's order (byte order where the driver sorts), gets its path line
// (the mask's directory prefix and the name), then each(path), which prints
// at most one indented line and tells whether the file was done. A mask that
// matches nothing gets the line No matches for "MASK". True when something
// matched and each call returned true.
bool ForEachMatch(const std::string& mask, bool (*each)(const std::string& path));

} // namespace sound_host
