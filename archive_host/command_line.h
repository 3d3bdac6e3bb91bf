#pragma once

#include <string>
#include <vector>

namespace archive_host {

// Splits a command line the Windows way: every character of code 1 to 32
// separates arguments, double quotes group characters (blanks included) and
// are removed, and nothing escapes anything. The program's name comes first.
std::vector<std::string> SplitCommandLine(const char* line);

} // namespace archive_host
