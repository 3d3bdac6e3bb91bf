#pragma once
// The host services the extractor runs on: files, the console, the process.
// One source per host implements them; the archive logic calls nothing else.
// Every file operation returns its failure code: 0 for success, otherwise one
// of the numbered codes that the run-time error report shows.

#include "member_name.h"

#include <cstddef>
#include <cstdint>

inline constexpr int ShortRead = 100;  // a read delivered fewer bytes than asked
inline constexpr int ShortWrite = 101; // a write stored fewer bytes than asked

struct HostFile {
    int Value;     // the host's handle number
    bool Standard; // standard input or output: closing it leaves it open
};

// The naming rules of the host's file system, which member names must meet.
extern const NameRules HostNameRules;

// The first command-line argument, taken the host's way; null when there is
// none.
const char* HostFirstArgument(int argc, char** argv);

// Opens an existing file for reading, at position 0; name is not empty.
int HostOpen(const char* name, HostFile& file);

// Creates the file, or truncates an existing one, open for writing. `\` and
// `/` both separate directories. An empty name yields standard output. A name
// that reaches the file open as source, by any link, is refused with 5 and
// the file is left as it was.
int HostCreate(const char* name, HostFile source, HostFile& file);

// Positions the file at a byte offset from its start; beyond the end is fine.
int HostSeek(HostFile file, std::uint32_t position);

// Transfer exactly count bytes; count 0 does nothing. done is set to the
// bytes that arrived or were stored, also when the transfer fails part way.
int HostRead(HostFile file, void* buffer, std::size_t count, std::size_t& done);
int HostWrite(HostFile file, const void* buffer, std::size_t count, std::size_t& done);

int HostClose(HostFile file);

// Why the last operation that failed did so: the system's text for its
// error, or the host's own reason for a refusal; null when it had neither (a
// file that ended, a medium that took nothing). Valid until the next call
// into the host.
const char* HostFailureText();

// Writes straight to standard output, unbuffered. Safe to call from the
// interrupt handler.
int HostConsoleWrite(const char* bytes, std::size_t count);

// Where a text comes from, which on some hosts decides its character set:
// the command line (the archive's path), or the archive (member names), as
// which the program's own words and the host's texts are taken too.
enum class TextFrom { Archive, CommandLine };

// Writes straight to standard error; a failure is ignored, since nothing is
// left to tell it to.
void HostErrorWrite(const char* bytes, std::size_t count, TextFrom from);

// True when standard output is a terminal rather than a file or a pipe.
bool HostConsoleIsTerminal();

[[noreturn]] void HostExit(int status);

// Prepares the process: keeps the standard handle numbers from being reused
// by files, and arranges that a keyboard interrupt calls onInterrupt, then
// ends the process with status 255. onInterrupt must be async-signal-safe.
void HostStart(void (*onInterrupt)());
