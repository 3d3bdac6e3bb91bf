#pragma once
// An in-memory host for the archive programs' logic: the archive, files kept
// by name, both console streams captured. The extractor reads the archive
// and creates member files; arcpack reads member files and writes the
// archive. Reads and writes fail once a budget of bytes is spent, wherever
// in a call that falls.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace fake {

inline constexpr std::size_t Unlimited = static_cast<std::size_t>(-1);

struct Host {
    // The archive the extractor opens at 0, or what arcpack wrote under
    // the temporary name.
    std::vector<unsigned char> Archive;
    std::map<std::string, std::vector<unsigned char>> Files;
    std::string Console;
    std::string Errors;                     // standard error
    // Where each byte of Errors came from, one letter a byte: 'a' the
    // archive, 'c' the command line, 'u' a Unicode list.
    std::string ErrorSources;
    std::vector<std::size_t> ConsoleWrites; // count of every console write
    bool ConsoleTerminal = false;
    bool ConsoleFails = false;
    // Bytes the archive delivers in all before a read fails with ReadCode
    // (100 is an archive that shrank), and the bytes written in all (to
    // member files, or to arcpack's archive) before a write fails with
    // WriteCode (101 is a full medium).
    std::size_t ReadBudget = Unlimited;
    int ReadCode = 100;
    std::size_t WriteBudget = Unlimited;
    int WriteCode = 101;
    // A medium that stores nothing of a write that does not fit whole.
    bool WholeWritesOnly = false;
    // The host's text for a failure that is not a short transfer.
    const char* FailureText = "fake failure";
    // arcpack's archive: its temporary file exists; it was moved into
    // place; its name is taken by the time the run finishes.
    bool Creating = false;
    bool Finished = false;
    bool TakenAtFinish = false;
    // Names from UTF-8 lists in a code page of the first 256 code points,
    // one byte each, refusing any other; otherwise the bytes as they are.
    bool NamesInLatin1 = false;
    // A member whose file changes by this many bytes (more or fewer) once
    // it has been opened.
    const char* Changing = "";
    long Change = 0;
};

extern Host State;

// Clears the host and gives it an archive, which HostOpen opens at 0.
void Reset(std::vector<unsigned char> archive = {});

} // namespace fake
