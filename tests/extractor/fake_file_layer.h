#pragma once
// An in-memory host for the archive logic: one archive, member files kept by
// name, the console captured, every transfer's count recorded.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace fake {

inline constexpr int ArchiveHandle = 3;

struct Host {
    std::vector<unsigned char> Archive;
    std::map<std::string, std::vector<unsigned char>> Files;
    std::string Console;
    std::vector<std::size_t> ConsoleWrites; // count of every console write
    std::vector<std::size_t> Reads;         // count of every read
    std::vector<std::size_t> Writes;        // count of every member write
    bool ConsoleDevice = false;
    int FailingWrite = -1; // index into Writes of a write that stores nothing
    // In-kernel copies: offered or not, how many bytes they move in all
    // before every further one stops short, and the count each was asked.
    bool KernelCopy = false;
    std::size_t KernelCopyBudget = static_cast<std::size_t>(-1);
    std::vector<std::size_t> KernelCopies;
    // A keyboard interrupt that comes during the first in-kernel copy.
    bool InterruptInKernelCopy = false;
};

extern Host State;

// Clears the host and gives it an archive, open at position 0.
void Reset(std::vector<unsigned char> archive);

} // namespace fake
