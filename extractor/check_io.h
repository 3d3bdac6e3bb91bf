#pragma once
// The run-time error report: the first failed operation ends the run.

#include "host.h"

#include <cstddef>

namespace extractor {

// "Runtime error " + three digits + " at " + "XXXX:XXXX" + "." + CR LF
inline constexpr std::size_t ReportSize = 14 + 3 + 4 + 9 + 1 + 2;

// The locations the report gives, one for each step of the run that can
// fail; fixed, so that a location always names the same step.
inline constexpr const char* AtDirectoryEndRead = "0001:0010";
inline constexpr const char* AtEntrySeek = "0001:0024";
inline constexpr const char* AtEntryRead = "0001:0031";
inline constexpr const char* AtMemberSeek = "0001:0047";
inline constexpr const char* AtMemberCreate = "0001:0058";
inline constexpr const char* AtAnnouncement = "0001:006A";
inline constexpr const char* AtChunkRead = "0001:0083";
inline constexpr const char* AtChunkWrite = "0001:0095";
inline constexpr const char* AtRestRead = "0001:00A6";
inline constexpr const char* AtRestWrite = "0001:00B4";
inline constexpr const char* AtMemberClose = "0001:00C9";
inline constexpr const char* AtLastConsoleText = "0001:00E0";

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
             archive_host::TextFrom aboutFrom = archive_host::TextFrom::Archive);

// The same for a failure the extractor finds itself, with its own cause.
[[noreturn]] void Fail(int code, const char* location, const char* about, const char* cause,
                       archive_host::TextFrom aboutFrom = archive_host::TextFrom::Archive);

// The end of a run that reached its end: writes out the buffered console
// text and ends the process with status 0, or with the report when that
// write fails.
[[noreturn]] void FinishRun();

} // namespace extractor
