#include "fatal.h"

#include "console.h"
#include "host.h"
#include "progress.h"

#include <cstdint>

namespace sound_host {

const char* FailureProgram = "tambrix";

namespace {

// Appends to a line of fixed room, keeping the last byte for its line feed.
struct LineBuilder {
    char* Out;
    std::size_t Room;
    std::size_t Used = 0;

    void Text(const char* text) {
        for (; *text != '\0' && Used + 1 < Room; ++text) {
            Out[Used++] = *text;
        }
    }

    void Decimal(int value) {
        char digits[16];
        std::size_t count = 0;
        // Negated in unsigned arithmetic, so that the lowest int prints too.
        auto magnitude = static_cast<unsigned>(value);
        if (value < 0) {
            Text("-");
            magnitude = 0u - magnitude;
        }
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude > 0);
        while (count > 0 && Used + 1 < Room) {
            Out[Used++] = digits[--count];
        }
    }

    // Lowercase hexadecimal without leading zeros: the same on every host,
    // where %p is written differently by each C library.
    void Hexadecimal(std::uintptr_t value) {
        char digits[2 * sizeof value];
        std::size_t count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value & 15];
            value >>= 4;
        } while (value > 0);
        while (count > 0 && Used + 1 < Room) {
            Out[Used++] = digits[--count];
        }
    }
};

// The report's pieces, in fixed buffers: none of them may come from the heap,
// whose failure may be what is reported.
constexpr std::size_t ErrorTextRoom = 512;
constexpr std::size_t ProgramFileRoom = 4096;
char ErrorText[ErrorTextRoom];
char ProgramFile[ProgramFileRoom];
char Report[ProgramFileRoom + ErrorTextRoom + 128];

bool Failing = false;

} // namespace

std::size_t FormatFailureReport(char* out, std::size_t room, FailureKind kind, int code,
                                const char* errorText, const void* address,
                                const char* programFile) {
    if (room == 0) {
        return 0;
    }
    LineBuilder line{out, room};
    line.Text(FailureProgram);
    line.Text(": ");
    if (kind == FailureKind::InputOutput) {
        line.Text("input/output error ");
        line.Decimal(code);
        line.Text(" (");
        line.Text(errorText);
        line.Text(")");
    } else {
        line.Text("not enough memory");
    }
    line.Text(" at 0x");
    line.Hexadecimal(reinterpret_cast<std::uintptr_t>(address));
    line.Text(" in ");
    line.Text(programFile);
    out[line.Used++] = '\n';
    return line.Used;
}

__attribute__((noinline)) void FailRun(FailureKind kind, int code) {
    const void* address = __builtin_return_address(0);
    // A failure while the report is made would only come back here.
    if (Failing) {
        HostExit(1);
    }
    Failing = true;
    ProgressClear();
    // The console may be what failed; the report goes out regardless.
    ConsoleFlushQuietly();
    ErrorText[0] = '\0';
    if (kind == FailureKind::InputOutput) {
        HostErrorText(code, ErrorText, sizeof ErrorText);
    }
    HostProgramFile(ProgramFile, sizeof ProgramFile);
    const std::size_t length =
        FormatFailureReport(Report, sizeof Report, kind, code, ErrorText, address, ProgramFile);
    HostErrorWrite(Report, length);
    HostExit(1);
}

} // namespace sound_host
