#pragma once

// The operating-system services the converter uses. One source per host
// implements them (host_posix.cpp, host_windows.cpp); the format logic calls
// nothing else, so it can be exercised in memory against a fake. Names and
// console text are bytes: the system's own on POSIX hosts, UTF-8 on Windows,
// where the host converts them at every call.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sound_host {

// An open file; Id is the host's own handle value.
struct HostFile {
    std::intptr_t Id = -1;
};

// A directory listing in progress; State belongs to the host.
struct HostListing {
    void* State = nullptr;
};

// A buffer obtained from the host. What it holds at first is undefined: its
// users overwrite all of it before they read it.
struct HostBuffer {
    void* Data = nullptr;
    std::uint64_t Bytes = 0;
};

// One piece of a gathered write.
struct HostBytes {
    const void* Data;
    std::uint64_t Bytes;
};

// How this host searches for the files a mask names.
struct HostSearchRules {
    // The characters that end a mask's directory prefix.
    const char* PrefixEnds;
    // True when HostStartListing takes the whole mask and yields only the
    // matching names, in the host's own order. Otherwise it lists the
    // prefix's directory, and the driver matches and sorts the names.
    bool HostMatches;
    // True when names that differ only in letter case name one file.
    bool NamesIgnoreCase;
};
extern const HostSearchRules HostSearch;

// How a word is quoted on a command line people type here: in a POSIX
// shell's single quotes, or in cmd's double quotes.
enum class ShellQuoting { Posix, Cmd };
extern const ShellQuoting HostShell;

// The command-line arguments after the program's name, taken the host's way.
std::vector<std::string> HostArguments(int argc, char** argv);

// Lists the directory (the current one when directory is empty), or, when
// HostSearch.HostMatches, the files that match the mask. False when it cannot
// be listed.
bool HostStartListing(HostListing& listing, const std::string& directory);
// Yields the next entry that is not a directory (nor a link to one), never "."
// or "..". False when there are no more.
bool HostNextEntry(HostListing& listing, std::string& name);
void HostEndListing(HostListing& listing);

bool HostOpenRead(HostFile& file, const std::string& path);
// Reads until count bytes arrived or the file ended. False on a hard failure.
bool HostRead(HostFile file, void* buffer, std::uint64_t count, std::uint64_t& got);
bool HostFileLength(HostFile file, std::int64_t& length);
// Creates the file for writing, replacing any file of that name. Fails, and
// leaves it as it was, when the name reaches source by any link.
bool HostCreate(HostFile& file, const std::string& path, HostFile source);
// Writes the pieces in order; false unless every byte was written.
bool HostWrite(HostFile file, const HostBytes* pieces, std::size_t count);
bool HostClose(HostFile file);

// A file written under a temporary name beside the one it becomes. Created
// new: it fails when anything, a link included, has that name. Until
// HostFinishTemporary, an interrupt of the run (SIGINT, SIGTERM, SIGHUP;
// Ctrl+C, Ctrl+Break, the console closed) or any end of the process on
// Windows removes it.
bool HostCreateTemporary(HostFile& file, const std::string& path);
// A number that differs from one run to the next (it comes from the process's
// id and the time), for temporary names no earlier run has left.
std::uint64_t HostRunNumber();
// Flushes the temporary file to the medium and closes it; from then on it
// stays until renamed or removed. False when either failed: a file whose
// bytes may not be on the medium must not take a name that held a whole one.
bool HostFinishTemporary(HostFile file);
// Closes and removes the temporary file.
void HostDiscardTemporary(HostFile file, const std::string& path);
// Gives from the name to, replacing a file of that name only when replace.
// Without replace nothing is ever replaced, not even a file another program
// makes under that name meanwhile: where the file system can neither rename
// so nor make a hard link, the call fails.
bool HostRename(const std::string& from, const std::string& to, bool replace);
// Gives the file existing the second name name, never replacing anything; a
// link of that name is linked itself, not what it points to. False too where
// the file system has no hard links.
bool HostLink(const std::string& existing, const std::string& name);
bool HostRemove(const std::string& path);
// Makes the renames and links done in the folder that holds path reach the
// medium, so that a power cut after them leaves that folder as they made
// it. Where a folder cannot be flushed (some file systems refuse), there is
// nothing more to do.
void HostSyncFolder(const std::string& path);
// Where path leads through symbolic links: the path of the file the last
// link names, path itself when it is no link. False when a link leads to
// nothing, or round in a loop.
bool HostFollowLinks(const std::string& path, std::string& target);
// What tells the file at path from every other, through links: the same
// text for every name of one file. False when nothing is there.
bool HostFileIdentity(const std::string& path, std::string& identity);
// True when the file at path is read-only for this run: on POSIX no write
// bit that applies to this user (for root, which may write any file, no
// write bit at all), on Windows its read-only attribute.
bool HostIsReadOnly(const std::string& path);
// Gives the file being written the read, write and execute bits of the file
// at original, and its owner and group as far as the process may give them
// (root: both; the owner: a group it is in); otherwise the file stays the
// runner's. POSIX only; on Windows the new file takes the folder's own
// access rules, as a saved file does. False when the bits cannot be given.
bool HostTakePermissions(HostFile file, const std::string& original);
// True when anything has that name, a dangling link included (or when that
// cannot be told).
bool HostExists(const std::string& path);
// An interrupt between these two waits until the second, so that the steps
// between (the renames that put a file in place) are done whole.
void HostHoldInterrupt();
void HostAllowInterrupt();

// False when the memory cannot be had; a zero-byte buffer always succeeds.
bool HostAllocate(HostBuffer& buffer, std::uint64_t bytes);
void HostRelease(HostBuffer& buffer);

// Runs task(first) on a thread of its own and task(second) on this one, and
// returns once both have ended: a stereo sound's channels are searched at
// once. With one processor, or where no thread can be had, both run here
// in turn; the tasks share nothing, so the result is the same. The second
// thread never takes an interrupt: this one does, as it always did.
void HostRunPair(void (*task)(void*), void* first, void* second);

// Allocates nothing: the fatal report writes out the console text with it.
bool HostConsoleWrite(const char* text, std::size_t bytes);
bool HostConsoleIsTerminal();
// Whether standard error is a terminal (on Windows a console).
bool HostErrorIsTerminal();
// Milliseconds since a moment of the host's choosing, never going back.
std::uint64_t HostMilliseconds();
// The environment variable's value; false when it is not set.
bool HostEnvironment(const char* name, std::string& value);
// Text (up to 64 bytes of ASCII) that an interrupt of the run writes to
// standard error before the process ends, in place of what the call before
// set; none when bytes is 0. A terminal so loses no line drawn in place.
void HostSetInterruptText(const char* text, std::size_t bytes);

// The host's error number of the last failed call.
int HostLastError();

// Prepares the process; name is the program's own, for the fatal report.
void HostStart(const char* name);
// The fatal report is made and goes out through these, which allocate
// nothing: memory may be what ran out. The first two write zero-terminated
// text into room bytes, cut to fit: the text of an error number, and the
// program's own file.
void HostErrorText(int code, char* text, std::size_t room);
void HostProgramFile(char* path, std::size_t room);
void HostErrorWrite(const char* text, std::size_t bytes);
[[noreturn]] void HostExit(int status);

} // namespace sound_host
