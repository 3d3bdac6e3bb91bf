#pragma once
// An in-memory host for the packing logic: member files by name, the
// archive being written, both console streams, and the faults that a run
// can meet part way.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace fake {

struct Host {
    std::map<std::string, std::vector<unsigned char>> Files;
    std::vector<unsigned char> Archive; // what was written under the temporary name
    bool Creating = false;              // the temporary file exists
    bool Finished = false;              // moved into place
    std::string Console;
    std::string Errors;
    // A member whose file changes by this many bytes (more or fewer) once
    // it has been opened.
    const char* Changing = "";
    long Change = 0;
    // Bytes the archive takes in all before a write fails.
    std::size_t WriteBudget = static_cast<std::size_t>(-1);
    // The archive's name is taken by the time the run finishes.
    bool TakenAtFinish = false;
    bool ConsoleFails = false;
};

extern Host State;

void Reset();

} // namespace fake
