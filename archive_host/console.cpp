#include "console.h"

#include "host.h"

#include <atomic>
#include <csignal>

namespace archive_host {

namespace {

char Buffer[ConsoleBufferSize];
// The interrupt handler may run between any two statements of this file, so
// each counter changes only after the bytes it covers are in place (the
// signal fences keep the compiler from reordering that): Filled after a byte
// is stored, Written after the bytes are handed to the host.
volatile std::sig_atomic_t Filled = 0;
volatile std::sig_atomic_t Written = 0;
bool IsTerminal = false;

} // namespace

void ConsoleStart() {
    IsTerminal = HostConsoleIsTerminal();
}

int ConsoleFlush() {
    const std::sig_atomic_t from = Written;
    const std::sig_atomic_t to = Filled;
    int code = 0;
    if (to > from) {
        code = HostConsoleWrite(Buffer + from, static_cast<std::size_t>(to - from));
    }
    // Bytes that failed to go out are dropped: the failure ends the run anyway.
    std::atomic_signal_fence(std::memory_order_release);
    Written = to;
    Filled = 0;
    Written = 0;
    return code;
}

int ConsolePut(const char* text, std::size_t count) {
    int first = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Buffer[Filled] = text[i];
        std::atomic_signal_fence(std::memory_order_release);
        Filled = Filled + 1;
        // A full buffer goes out at once, so a failing console shows at the
        // line that filled it.
        if (static_cast<std::size_t>(Filled) == ConsoleBufferSize ||
            (IsTerminal && text[i] == '\n')) {
            const int code = ConsoleFlush();
            first = first != 0 ? first : code;
        }
    }
    return first;
}

void ConsoleFlushFromInterrupt() {
    const std::sig_atomic_t from = Written;
    const std::sig_atomic_t to = Filled;
    std::atomic_signal_fence(std::memory_order_acquire);
    if (to > from) {
        HostConsoleWrite(Buffer + from, static_cast<std::size_t>(to - from));
    }
}

} // namespace archive_host
