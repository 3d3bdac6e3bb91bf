#include "check_io.h"

#include "console.h"
#include "host.h"

#include <cstring>

namespace extractor {

using namespace archive_host;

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

struct CausePiece {
    const char* Text;
    TextFrom From;
};

// Writes the pieces as one line through a small buffer, in as few writes as
// their length allows (a path may be longer than any fixed line) and text
// from one source at a time.
void WriteCauseLine(const CausePiece (&pieces)[5]) {
    char text[256];
    std::size_t filled = 0;
    TextFrom from = pieces[0].From;
    for (const CausePiece& piece : pieces) {
        if (piece.From != from && filled > 0) {
            HostErrorWrite(text, filled, from);
            filled = 0;
        }
        from = piece.From;
        for (const char* at = piece.Text; *at != '\0'; ++at) {
            if (filled == sizeof text) {
                HostErrorWrite(text, filled, from);
                filled = 0;
            }
            text[filled++] = *at;
        }
    }
    HostErrorWrite(text, filled, from);
}

} // namespace

void Fail(int code, const char* location, const char* about, const char* cause,
          TextFrom aboutFrom) {
    // Standard output may be what failed; the exit status still tells.
    ConsoleFlush();
    char report[ReportSize];
    HostConsoleWrite(report, FormatReport(code, location, report));
    constexpr TextFrom Own = TextFrom::Archive;
    WriteCauseLine(
        {{"extractor: ", Own}, {about, aboutFrom}, {": ", Own}, {cause, Own}, {"\n", Own}});
    HostExit(code);
}

void CheckIo(int code, const char* location, const char* about, TextFrom aboutFrom) {
    if (code == 0) {
        return;
    }
    const char* text = HostFailureText();
    char cause[CauseMax];
    std::strncpy(cause, text != nullptr ? text : DefaultCause(code), CauseMax - 1);
    cause[CauseMax - 1] = '\0';
    Fail(code, location, about, cause, aboutFrom);
}

void FinishRun() {
    CheckIo(ConsoleFlush(), AtLastConsoleText, "standard output");
    HostExit(0);
}

} // namespace extractor
