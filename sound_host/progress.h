#pragma once

#include <cstddef>
#include <cstdint>

namespace sound_host {

// A line on standard error that tells how far long work has come, such as
// "  47 %, 12 s left": only when standard error is a terminal, once the work
// has run about a second, rewritten in place a few times a second, and
// cleared before any console line, so that the terminal then shows the
// console lines alone.

// Asks the host once whether standard error is a terminal.
void ProgressStart();
// Work of total units starts now.
void ProgressBegin(std::uint64_t total);
// done of the work's units are done. Cheap: one clock read, and a line
// drawn only when one is due.
void ProgressReport(std::uint64_t done);
// Clears the line, if one is shown, and ends the work. Allocates nothing:
// the fatal report calls it.
void ProgressClear();

// The line's text for done of total units after elapsed milliseconds into
// out, which has ProgressTextRoom bytes; returns its length. The time left
// assumes the rest goes as fast as what is done.
inline constexpr std::size_t ProgressTextRoom = 48;
std::size_t FormatProgress(char* out, std::uint64_t done, std::uint64_t total,
                           std::uint64_t elapsed);

} // namespace sound_host
