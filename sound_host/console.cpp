/*
 * Collects standard output in one static buffer and writes it when the buffer fills, on a flush,
 * or after each line on a terminal. ConsoleStart belongs before the first ConsoleLine: until it
 * has run, output is treated as no terminal and lines wait in the buffer.
 */
#include "console.h"

#include "fatal.h"
#include "host.h"
#include "progress.h"

#include <cstddef>
#include <cstring>

namespace sound_host {

namespace {

constexpr std::size_t ConsoleBufferSize = 4096;
char Buffer[ConsoleBufferSize];
std::size_t Used = 0;
bool IsTerminal = false;

// Used is cleared before the write, so when FailRun flushes again after a failed write, the same
// bytes are not tried twice.
bool WritePending() {
    std::size_t bytes = Used;
    Used = 0;
    return bytes == 0 || HostConsoleWrite(Buffer, bytes);
}

void Append(const char* text, std::size_t bytes) {
    while (bytes > 0) {
        std::size_t room = ConsoleBufferSize - Used;
        std::size_t part = bytes < room ? bytes : room;
        std::memcpy(Buffer + Used, text, part);
        Used += part;
        text += part;
        bytes -= part;
        if (Used == ConsoleBufferSize) {
            ConsoleFlush();
        }
    }
}

} // namespace

void ConsoleStart() {
    IsTerminal = HostConsoleIsTerminal();
}

void ConsoleFlush() {
    if (!WritePending()) {
        FailRun(FailureKind::InputOutput, HostLastError());
    }
}

void ConsoleFlushQuietly() {
    WritePending();
}

void ConsoleLine(const std::string& text) {
    // Standard output may be the terminal the progress line is on.
    ProgressClear();
    Append(text.data(), text.size());
    Append("\r\n", 2);
    if (IsTerminal) {
        ConsoleFlush();
    }
}

} // namespace sound_host
