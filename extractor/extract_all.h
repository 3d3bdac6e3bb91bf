#pragma once
// Opens the archive named on the command line, walks its directory and
// copies every member into its own file.

#include <cstddef>

namespace extractor {

inline constexpr std::size_t CopyBlockSize = 10240;

// Whole chunks a member's data moves in per read and per write: a larger
// buffer saves calls, and no more is needed to keep up with the kernel.
inline constexpr std::size_t CopyBlocks = 100;

// argument is the first command-line argument, or null when there is none;
// count is the number of arguments. When it names a file that opens, reads
// its directory one entry at a time and writes each member; otherwise
// returns at once, printing nothing. Arguments after the first are ignored,
// with a note on standard error once the run is known not to be a quiet
// one. Returns when the directory is done; any failure ends the process.
void ExtractAll(const char* argument, int count = 1);

} // namespace extractor
