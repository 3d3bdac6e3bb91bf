#pragma once
// Checks every member of the list, then writes them into a new archive.

#include "announce.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace arcpack {

// Member data and the directory go out through one buffer of this size: many
// small members in one write, large ones in few calls.
inline constexpr std::size_t PackBufferSize = 1 << 20;

// The extractor's line with "Packing " for its "Extracting ".
inline constexpr std::size_t PackLineMax = archive::AnnouncementMax - 11 + 8;

// Packs the members that input (standard input's bytes) lists into a new
// archive at path. Every member that cannot be packed gets its line on
// standard error, and then nothing is written. Returns the exit status: 0
// when the archive is in place, 1 otherwise.
int PackAll(const char* path, const std::string& input);

// Writes "arcpack: ABOUT: WHY" and a line feed to standard error, with the
// control characters of about shown as \xNN. about is the command line's
// text when fromCommandLine, otherwise in the text the list's names are in
// at that point of the run (UTF-8 while a Unicode list's names are not yet
// converted), so that the host shows it in its own characters.
void Report(std::string_view about, const char* why, bool fromCommandLine = false);

// The host's words for its last failure; "failed" when it has none.
const char* FailureText();

} // namespace arcpack
