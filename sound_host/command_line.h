#pragma once

#include <string>
#include <vector>

namespace sound_host {

// Splits a command line the Windows way: every character of code 1 to 32
// separates arguments, double quotes group characters (blanks included) and
// are removed, and nothing escapes anything. The program's name comes first.
std::vector<std::string> SplitCommandLine(const std::string& line);

} // namespace sound_host
