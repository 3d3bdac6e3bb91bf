#pragma once
// Checks every member of the list, then writes them into a new archive.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Member data and the directory go out through one buffer of this size: many
// small members in one write, large ones in few calls.
inline constexpr std::size_t PackBufferSize = 1 << 20;

// "Packing " + name + " @ " + offset + ", size " + size + "..." + CR LF
inline constexpr std::size_t PackLineMax = 8 + 12 + 3 + 11 + 7 + 11 + 3 + 2;

std::size_t FormatPackLine(const char* name, std::int32_t offset, std::int32_t size,
                           char (&out)[PackLineMax]);

// Packs the members that input (standard input's bytes) lists into a new
// archive at path. Every member that cannot be packed gets its line on
// standard error, and then nothing is written. Returns the exit status: 0
// when the archive is in place, 1 otherwise.
int PackAll(const char* path, const std::string& input);

// Writes "packer: ABOUT: WHY" and a line feed to standard error, with the
// control characters of about shown as \xNN.
void Report(std::string_view about, const char* why, bool fromCommandLine = false);
