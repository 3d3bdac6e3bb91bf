#pragma once
// The host services of the archive programs, the extractor and arcpack:
// files, the console, the process. One source per system implements them
// (host_posix.cpp, host_windows.cpp); the programs' logic calls nothing else,
// so a fix of the host lands once for both.
//
// The operations whose failures the extractor's report shows return its
// failure code: 0 for success, otherwise one of the numbered codes of that
// report. The rest tell success as a bool. After any failure
// HostFailureText says why.

#include "member_name.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace archive_host {

inline constexpr int ShortRead = 100;  // the file ended before the bytes asked for
inline constexpr int ShortWrite = 101; // a write stored fewer bytes than asked

struct HostFile {
    int Value;     // the host's handle number
    bool Standard; // standard input or output: closing it leaves it open
};

// Where a text comes from, which on some hosts decides its character set:
// the command line (an archive's path), the archive (member names), as
// which the programs' own words and the host's texts are taken too, or a
// list that began with a byte-order mark, whose names are UTF-8 text until
// they are converted to the archive's bytes.
enum class TextFrom { Archive, CommandLine, UnicodeList };

// --- The process

// What ends the process from outside, and how.
enum class Ending {
    // The extractor: a keyboard interrupt calls the interrupt action, which
    // must be async-signal-safe, then ends the process with status 255.
    Status255,
    // arcpack: an interrupt or a request to end (on POSIX SIGINT, SIGTERM,
    // SIGHUP, SIGQUIT; on Windows also a closed console) removes the archive
    // being written, then ends the process as the signal or the key would. A
    // file-size limit met shows as a failed write.
    RemoveArchive,
};

// Prepares the process: keeps the standard handle numbers from being reused
// by files, makes a reader that went away show as a failed write, and sets
// up the ending.
void HostStart(Ending ending, void (*onInterrupt)() = nullptr);

// How the arguments are split out of a Windows command line; POSIX hosts
// take the shell's split.
enum class SplitRule {
    // Double quotes group, and nothing escapes (SplitCommandLine).
    QuotesOnly,
    // The system's rule of quotes and backslashes, as other programs today
    // take their arguments.
    System,
};

// The number of arguments after the program's name and the first of them,
// in the host's text (bytes as given on POSIX, UTF-8 on Windows), null when
// there is none; valid for the whole run. False when the system cannot say.
bool HostArguments(int argc, char** argv, SplitRule rule, int& count, const char*& first);

// Every argument after the program's name, in the same text.
bool HostArgumentList(int argc, char** argv, SplitRule rule, std::vector<std::string>& arguments);

[[noreturn]] void HostExit(int status);

// Why the last operation that failed did so: the system's text for its
// error, or the host's own reason for a refusal; null when it had neither (a
// file that ended, a medium that took nothing). Valid until the next call
// into the host.
const char* HostFailureText();

// --- The console

// Writes straight to standard output, unbuffered; 0 or the failure code.
// Safe to call from the interrupt action.
int HostConsoleWrite(const char* bytes, std::size_t count);

// True when standard output is a terminal rather than a file or a pipe.
bool HostConsoleIsTerminal();

// Writes straight to standard error; a failure is ignored, since nothing is
// left to tell it to, and leaves HostFailureText as it was.
void HostErrorWrite(const char* bytes, std::size_t count, TextFrom from);

// True when standard input is a terminal.
bool HostInputIsTerminal();

// Appends all of standard input to text.
bool HostReadInput(std::string& text);

// --- Files

// The naming rules of the host's file system, which member names must meet.
extern const archive::NameRules HostNameRules;

// What a file is opened for reading as, which decides the text of its name
// and what may open: the archive the extractor walks, named on the command
// line, any file but a directory; or a member arcpack copies, named in the
// archive's text (`\` separates folders too), a regular file only.
enum class ReadAs { Archive, Member };

// Opens an existing file for reading, at position 0; name is not empty.
int HostOpen(const char* name, ReadAs as, HostFile& file);

// Creates a member's file, or truncates an existing one, open for writing.
// `\` and `/` both separate directories. An empty name yields standard
// output. A name that reaches the file open as source, by any link, is
// refused with 5 and the file is left as it was.
int HostCreate(const char* name, HostFile source, HostFile& file);

// Positions the file at a byte offset from its start; beyond the end is fine.
int HostSeek(HostFile file, std::uint32_t position);

// Reads count bytes; 0 once they are all there, ShortRead when the file
// ended first. done is set to the bytes that arrived, also when the read
// fails part way.
int HostRead(HostFile file, void* buffer, std::size_t count, std::size_t& done);

// Writes exactly count bytes; count 0 does nothing. done is set to the bytes
// stored, also when the write fails part way.
int HostWrite(HostFile file, const void* buffer, std::size_t count, std::size_t& done);

int HostClose(HostFile file);

// The length of an open file. False when it has none that holds still (a
// pipe, a terminal); HostFailureText then says so.
bool HostFileSize(HostFile file, std::uint64_t& size);

// What a member's name reaches: a regular file of size bytes. False when it
// cannot be asked, or it is no regular file (HostFailureText then says so).
bool HostMemberSize(const char* name, std::uint64_t& size);

// True when something, of any kind, already has the path (command-line text).
bool HostExists(const char* path);

// --- The archive arcpack writes

// Creates the archive's bytes under a temporary name beside path; from then
// on every end of the process short of HostFinish leaves no trace of it.
bool HostCreateArchive(const char* path);

// Appends to the archive being written.
bool HostWriteArchive(const void* bytes, std::size_t count);

// Puts the archive in place under path, flushed to the medium first and its
// folder after; refuses, leaving nothing, when path exists by then. exists
// tells that case from a failure of the system.
bool HostFinish(const char* path, bool& exists);

// Removes the archive being written, if any.
void HostDiscard();

// --- Member names as Windows tells files apart

// A member's name from UTF-8 list text, in the bytes the archive stores (the
// extractor's names): on POSIX the same bytes, on Windows those of the ANSI
// code page. Null when it converts; otherwise why not.
const char* HostNameFromUtf8(const std::string& text, std::string& name);

// The ways Windows may take two member names for one file: names with one
// key under any of them are refused. On Windows the system's own, in its
// ANSI code page; elsewhere one for each code page that a Windows extractor
// may read the names in.
std::size_t HostNameFoldings();

// The code page a folding reads names in, for the refusal's words.
unsigned HostFoldingCodePage(std::size_t folding);

// The name as the folding tells files apart: two names with one key reach
// one file.
std::u16string HostNameKey(std::size_t folding, std::string_view name);

} // namespace archive_host
