#pragma once

#include "host.h"

#include <string>

namespace tambrix {

// What standard error says when more than the one argument was given, most
// often a mask the shell expanded into its names: that only the first is
// used, with the mask to give instead, quoted the given way. The mask is the
// first argument when it holds a wildcard, otherwise every file of its
// directory with its extension ("sounds/a.qvs" gives "sounds/*.qvs").
std::string ArgumentNote(const std::string& first, sound_host::ShellQuoting how);

} // namespace tambrix
