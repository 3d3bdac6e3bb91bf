#pragma once
// Console text goes out through a 128-byte buffer: at every line end when
// standard output is a terminal, otherwise when the buffer fills and when
// the run ends.

#include <cstddef>

namespace archive_host {

inline constexpr std::size_t ConsoleBufferSize = 128;

// Asks the host once whether standard output is a terminal.
void ConsoleStart();

// Buffers the text; returns the failure code of the first write-out that
// failed on the way, or 0.
int ConsolePut(const char* text, std::size_t count);

// Writes out whatever is buffered; returns the failure code, or 0.
int ConsoleFlush();

// The interrupt handler's flush: async-signal-safe.
void ConsoleFlushFromInterrupt();

} // namespace archive_host
