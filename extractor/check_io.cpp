#include "check_io.h"

#include "console.h"
#include "file_layer.h"

#include <cstring>

std::size_t FormatReport(int code, const char* location, char (&out)[ReportSize]) {
    std::size_t at = 0;
    const auto append = [&](const char* text, std::size_t length) {
        std::memcpy(out + at, text, length);
        at += length;
    };
    append("Runtime error ", 14);
    out[at++] = static_cast<char>('0' + code / 100 % 10);
    out[at++] = static_cast<char>('0' + code / 10 % 10);
    out[at++] = static_cast<char>('0' + code % 10);
    append(" at ", 4);
    append(location, 9);
    append(".\r\n", 3);
    return at;
}

namespace {

// Holds a cause's text from the moment of the failure: writing out the
// console text comes first and may fail in turn.
constexpr std::size_t CauseMax = 256;

// What a failure without a text of the host's means.
const char* DefaultCause(int code) {
    switch (code) {
    case ShortRead:
        return "unexpected end of the archive";
    case ShortWrite:
        return "the medium is full";
    default:
        return "failed";
    }
}

// Writes the pieces as one line through a small buffer, in as few writes as
// their length allows: a path may be longer than any fixed line.
void WriteCauseLine(const char* const (&pieces)[5]) {
    char text[256];
    std::size_t filled = 0;
    for (const char* piece : pieces) {
        for (; *piece != '\0'; ++piece) {
            if (filled == sizeof text) {
                HostErrorWrite(text, filled);
                filled = 0;
            }
            text[filled++] = *piece;
        }
    }
    HostErrorWrite(text, filled);
}

} // namespace

void Fail(int code, const char* location, const char* about, const char* cause) {
    // Standard output may be what failed; the exit status still tells.
    ConsoleFlush();
    char report[ReportSize];
    HostConsoleWrite(report, FormatReport(code, location, report));
    WriteCauseLine({"extractor: ", about, ": ", cause, "\n"});
    HostExit(code);
}

void CheckIo(int code, const char* location, const char* about) {
    if (code == 0) {
        return;
    }
    const char* text = HostFailureText();
    char cause[CauseMax];
    std::strncpy(cause, text != nullptr ? text : DefaultCause(code), CauseMax - 1);
    cause[CauseMax - 1] = '\0';
    Fail(code, location, about, cause);
}

void FinishRun() {
    CheckIo(ConsoleFlush(), "0001:00E0", "standard output");
    HostExit(0);
}
