#pragma once
// The run-time error report: the first failed operation ends the run.

#include <cstddef>

// The failure code of the operation just performed; 0 for success.
extern int IoResult;

// "Runtime error " + three digits + " at " + "XXXX:XXXX" + "." + CR LF
inline constexpr std::size_t ReportSize = 14 + 3 + 4 + 9 + 1 + 2;

// Formats the report for code (below 1000) and a location of the form
// "XXXX:XXXX"; returns its length.
std::size_t FormatReport(int code, const char* location, char (&out)[ReportSize]);

// When IoResult is not 0: writes out the buffered console text, then the
// report, and ends the process with IoResult as exit status. Each call site
// passes its own location.
void CheckIo(const char* location);
