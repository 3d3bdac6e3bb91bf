#include "check_io.h"

#include "console.h"
#include "file_layer.h"

#include <cstring>

int IoResult = 0;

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

void CheckIo(const char* location) {
    if (IoResult == 0) {
        return;
    }
    // Standard output may be what failed; the exit status still tells.
    ConsoleFlush();
    char report[ReportSize];
    HostConsoleWrite(report, FormatReport(IoResult, location, report));
    HostEndProcess(IoResult);
}
