#pragma once

#include <string>

enum class FailureKind { InputOutput, OutOfMemory };

// The program the report starts with: "tambrix" unless its main sets another.
extern const char* FailureProgram;

// Ends the run with the report on standard error and exit status 1, after the
// buffered console text. The report names the caller's code address.
[[noreturn]] void FailRun(FailureKind kind, int code);

std::string FormatFailureReport(FailureKind kind, int code, const std::string& errorText,
                                const void* address, const std::string& programFile);
