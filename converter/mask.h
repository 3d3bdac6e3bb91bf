#pragma once

#include <string>

// Every character of the mask up to and including the last of the characters
// in ends.
std::string MaskDirectoryPrefix(const std::string& mask, const char* ends = "/");

// True when name matches pattern: '*' is any run of characters, '?' any one
// character, ASCII letters match regardless of case. A character is a valid
// UTF-8 sequence, or else a single byte.
bool MaskMatches(const std::string& pattern, const std::string& name);
