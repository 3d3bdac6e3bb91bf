#pragma once
// The run-time error report: the first failed operation ends the run.

#include "file_layer.h"

#include <cstddef>

// "Runtime error " + three digits + " at " + "XXXX:XXXX" + "." + CR LF
inline constexpr std::size_t ReportSize = 14 + 3 + 4 + 9 + 1 + 2;

// Formats the report for code (below 1000) and a location of the form
// "XXXX:XXXX"; returns its length.
std::size_t FormatReport(int code, const char* location, char (&out)[ReportSize]);

// When code is not 0: writes out the buffered console text, then the report
// on standard output and the line "extractor: ABOUT: CAUSE" on standard
// error, and ends the process with code as exit status. about names what
// failed: the archive's path (from the command line) or a member's name; the
// cause is the host's text for the failure. Each call site passes its own
// location.
void CheckIo(int code, const char* location, const char* about,
             TextFrom aboutFrom = TextFrom::Archive);

// The same for a failure the extractor finds itself, with its own cause.
[[noreturn]] void Fail(int code, const char* location, const char* about, const char* cause,
                       TextFrom aboutFrom = TextFrom::Archive);

// The end of a run that reached its end: writes out the buffered console
// text and ends the process with status 0, or with the report when that
// write fails.
[[noreturn]] void FinishRun();
