#pragma once

#include <string>

namespace sound_host {

// Asks the host once whether standard output is a terminal.
void ConsoleStart();
// Writes text and CR LF: at once when standard output is a terminal,
// otherwise through a buffer. A failed write ends the run.
void ConsoleLine(const std::string& text);
// Writes out the buffer; a failed write ends the run.
void ConsoleFlush();
// Writes out the buffer for the fatal report, ignoring a failure.
void ConsoleFlushQuietly();

} // namespace sound_host
