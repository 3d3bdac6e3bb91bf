#pragma once

// An in-memory host for the unit tests: files live in a map keyed by path,
// console text is collected, and failures can be switched on per file.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sound_host {

struct FakeNode {
    std::vector<std::uint8_t> Bytes;
    bool IsDirectory = false;
    bool FailOpen = false;
    bool FailRead = false;
    bool FailDataRead = false; // reads past the header fail
    bool FailLength = false;
    // A symbolic link to this path, which HostFollowLinks follows.
    std::string LinkTo;
    bool ReadOnly = false;
    unsigned Mode = 0644;
};

struct FakeHost {
    std::map<std::string, FakeNode> Files;
    // Console and error text in the order they went out, each piece tagged
    // "out:" or "err:".
    std::string Log;
    std::string Console;
    std::vector<std::size_t> ConsoleWrites;
    bool Terminal = false;
    // Standard error is a terminal.
    bool ErrorTerminal = false;
    // What HostMilliseconds gives: Clock, which every read then moves on by
    // ClockStep; the reads made.
    std::uint64_t Clock = 0;
    std::uint64_t ClockStep = 0;
    int ClockReads = 0;
    std::map<std::string, std::string> Environment;
    // What an interrupt would write to standard error now.
    std::string InterruptText;
    bool FailConsole = false;
    bool FailWrites = false;
    // Bytes the fake's files may still take; a write that goes past it writes
    // what fits and fails, as on a full disk.
    std::uint64_t WriteRoom = UINT64_MAX;
    // The bytes each write was asked to write, in order.
    std::vector<std::uint64_t> WriteSizes;
    bool FailClose = false;
    // Closing a temporary file fails (writes that the system kept back).
    bool FailTemporaryClose = false;
    // What HostRunNumber gives.
    std::uint64_t RunNumber = 0;
    // Renames of these names fail.
    std::set<std::string> FailRenameFrom;
    // The file system has no hard links.
    bool RefuseLinks = false;
    // A file that another makes under this name once a temporary file is
    // finished.
    std::string AppearsOnFinish;
    // Set when a rename or a removal leaves this name without a file.
    std::string Watched;
    bool WatchedWentMissing = false;
    // How deep the interrupt is held now, and the most it was.
    int Held = 0;
    int MostHeld = 0;
    std::uint64_t MemoryLimit = UINT64_MAX;
    std::uint64_t MemoryInUse = 0;
    int OpenFiles = 0;
    // The steps that put a file in place, in order: "sync PATH" for a
    // temporary file flushed, "link A B", "rename A B", "sync folder PATH".
    std::vector<std::string> Steps;
    int LastError = 0;
};

// The fake's state, reset before every test.
FakeHost& Fake();
void ResetFake();

void AddFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
void AddDirectory(const std::string& path);

} // namespace sound_host
