#include "fatal.h"

#include "console.h"
#include "host.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

const char* FailureProgram = "tambrix";

std::string FormatFailureReport(FailureKind kind, int code, const std::string& errorText,
                                const void* address, const std::string& programFile) {
    std::string line = std::string(FailureProgram) + ": ";
    if (kind == FailureKind::InputOutput) {
        line += "input/output error " + std::to_string(code) + " (" + errorText + ")";
    } else {
        line += "not enough memory";
    }
    char where[32];
    // %p is written differently by each C library; this form is the same everywhere.
    std::snprintf(where, sizeof where, "0x%" PRIxPTR, reinterpret_cast<std::uintptr_t>(address));
    line += " at ";
    line += where;
    line += " in " + programFile + "\n";
    return line;
}

__attribute__((noinline)) void FailRun(FailureKind kind, int code) {
    const void* address = __builtin_return_address(0);
    // The console may be what failed; the report goes out regardless.
    ConsoleFlushQuietly();
    std::string text = kind == FailureKind::InputOutput ? HostErrorText(code) : std::string();
    std::string line = FormatFailureReport(kind, code, text, address, HostProgramFile());
    HostErrorWrite(line.data(), line.size());
    HostExit(1);
}
