#pragma once

#include <cstddef>

namespace sound_host {

enum class FailureKind { InputOutput, OutOfMemory };

// The program the report starts with: "tambrix" unless its main sets another.
extern const char* FailureProgram;

// Ends the run with the report on standard error and exit status 1, after the
// buffered console text. The report names the caller's code address. It
// allocates nothing, so that it also serves when memory has run out.
[[noreturn]] void FailRun(FailureKind kind, int code);

// The report's line, FailureProgram ": " KIND " at 0x" ADDRESS " in " PROGRAM LF,
// into out; a line longer than room is cut before its line feed, which it
// always ends with. Returns its length. Allocates nothing.
std::size_t FormatFailureReport(char* out, std::size_t room, FailureKind kind, int code,
                                const char* errorText, const void* address,
                                const char* programFile);

} // namespace sound_host
