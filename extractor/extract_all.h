#pragma once
// Walks the archive's directory and copies every member into its own file.

#include <cstddef>

inline constexpr std::size_t CopyBlockSize = 10240;

// Reads ArchiveFile's directory one entry at a time and writes each member.
// Returns when the directory is done; any failure ends the process.
void ExtractAll();
