#pragma once
// The host services the packer runs on: the list, the members, the archive
// being written, the console, the process. One source per host implements
// them; the packing logic calls nothing else. A failing call returns false,
// and HostFailureText says why.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct HostHandle {
    std::intptr_t Value; // the host's descriptor or handle
};

// Prepares the process: an interrupt or a request to end (on POSIX SIGINT,
// SIGTERM, SIGHUP) removes the archive being written before the process ends
// as the signal or the key would end it; a reader that went away shows as a
// failed write.
void HostStart();

// The command line's arguments after the program's name, in the host's text:
// bytes as given on POSIX, UTF-8 on Windows.
bool HostArguments(int argc, char** argv, std::string& first, int& count);

// True when standard input is a terminal: the list was forgotten.
bool HostInputIsTerminal();

// Appends all of standard input to list.
bool HostReadInput(std::string& list);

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

// What a member's name reaches: a regular file of size bytes. False when it
// cannot be asked, or it is no regular file (HostFailureText then says so).
bool HostMemberSize(const char* name, std::uint64_t& size);

bool HostOpenMember(const char* name, HostHandle& file);

// Reads up to count bytes; got is 0 only at the end of the file.
bool HostRead(HostHandle file, void* buffer, std::size_t count, std::size_t& got);

void HostClose(HostHandle file);

// True when something, of any kind, already has the path.
bool HostExists(const char* path);

// Creates the archive's bytes under a temporary name beside path; from then
// on every end of the process short of HostFinish leaves no trace of it.
bool HostCreateArchive(const char* path);

// Appends to the archive being written.
bool HostWriteArchive(const void* bytes, std::size_t count);

// Puts the archive in place under path; refuses, leaving nothing, when path
// exists by then. exists tells that case from a failure of the system.
bool HostFinish(const char* path, bool& exists);

// Removes the archive being written, if any.
void HostDiscard();

// Why the last call that failed did so, in the host's words.
const char* HostFailureText();

// Standard output, unbuffered: 0, or non-zero when the write failed.
int HostConsoleWrite(const char* bytes, std::size_t count);

// True when standard output is a terminal rather than a file or a pipe.
bool HostConsoleIsTerminal();

// Standard error; a failure is ignored, as nothing is left to tell it to.
// fromCommandLine: the text is the command line's (UTF-8 on Windows) rather
// than the archive's bytes.
void HostErrorWrite(const char* bytes, std::size_t count, bool fromCommandLine);

[[noreturn]] void HostExit(int status);
