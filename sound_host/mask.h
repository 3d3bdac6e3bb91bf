#pragma once

#include "qvs_name.h"

#include <string>

namespace sound_host {

// The characters that end a mask's directory prefix: on POSIX systems the
// slash, `\` being an ordinary character; on Windows both separators, which
// the system's search takes alike, and the colon after a drive.
inline constexpr const char* PosixPrefixEnds = "/";
inline constexpr const char* WindowsPrefixEnds = "\\/:";

// The case the family's name comparisons ignore, as the QVS names have it.
using qvs::FoldCase;

// Every character of the mask up to and including the last of the characters
// in ends.
std::string MaskDirectoryPrefix(const std::string& mask, const char* ends = PosixPrefixEnds);

// True when name matches pattern: '*' is any run of characters, '?' any one
// character, ASCII letters match regardless of case. A character is a valid
// UTF-8 sequence, or else a single byte.
bool MaskMatches(const std::string& pattern, const std::string& name);

} // namespace sound_host
