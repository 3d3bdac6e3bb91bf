#pragma once

#include "host.h"

#include <string>

namespace sound_host {

// The word as one argument of a command line typed the given way. POSIX: as
// it is when it holds only characters no shell treats specially, otherwise
// in single quotes ('it'\''s'). Cmd: always in double quotes, which no
// Windows name holds.
std::string ShellQuote(const std::string& word, ShellQuoting how);

} // namespace sound_host
