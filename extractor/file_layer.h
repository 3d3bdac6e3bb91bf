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

struct FileHandle {
    int Value;     // the host's handle number
    bool Standard; // standard input or output: closing it leaves it open
};

// The naming rules of the host's file system, which member names must meet.
extern const NameRules HostNameRules;

// The first command-line argument, taken the host's way; null when there is
// none.
const char* HostFirstArgument(int argc, char** argv);

// Opens an existing file for reading, at position 0. An empty name yields
// standard input.
int HostOpen(const char* name, FileHandle& file);

// Creates the file, or truncates an existing one, open for writing. `\` and
// `/` both separate directories. An empty name yields standard output. A name
// that reaches the file open as source, by any link, is refused with 5 and
// the file is left as it was.
int HostCreate(const char* name, FileHandle source, FileHandle& file);

// Positions the file at a byte offset from its start; beyond the end is fine.
int HostSeek(FileHandle file, std::uint32_t position);

// Transfer exactly count bytes; count 0 does nothing.
int HostRead(FileHandle file, void* buffer, std::size_t count);
int HostWrite(FileHandle file, const void* buffer, std::size_t count);

int HostClose(FileHandle file);

// Copying inside the kernel, where the host has it: the data goes from one
// file to the other without passing through the program.

// True when file can be the source of such a copy, a regular file; its
// length in bytes is then set. Always false on a host that cannot copy so.
bool HostCopySourceLength(FileHandle file, std::uint64_t& length);

// Copies count bytes from source's position to target's, advances both by
// what arrived, and returns that amount. Less than count means the copy
// stopped: refused for these two files, the source ended, or a failure.
// There is no code: a caller goes on with its own reads and writes from
// there and meets the failure itself. An interrupt held by HostHoldInterrupt
// stops the copy where it is, and a call made while one is held copies
// nothing.
std::size_t HostCopyInKernel(FileHandle source, FileHandle target, std::size_t count);

// Cuts the file to length bytes and positions it at its new end.
int HostTruncate(FileHandle file, std::uint32_t length);

// Writes straight to standard output, unbuffered. Safe to call from the
// interrupt handler.
int HostConsoleWrite(const char* bytes, std::size_t count);

// True when standard output is a terminal rather than a file or a pipe.
bool HostConsoleIsDevice();

[[noreturn]] void HostEndProcess(int status);

// Between these two, a keyboard interrupt is only recorded, so that the
// caller can put its files in order first; HostReleaseInterrupt then ends the
// process as the interrupt would have, when one came. Neither makes a system
// call.
void HostHoldInterrupt();
void HostReleaseInterrupt();

// Prepares the process: keeps the standard handle numbers from being reused
// by files, and arranges that a keyboard interrupt calls onInterrupt, then
// ends the process with status 255. onInterrupt must be async-signal-safe.
void HostStart(void (*onInterrupt)());
