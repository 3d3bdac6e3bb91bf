#pragma once
// An archive's directory as the page shows it: each entry with what the
// extractor would do with it, read from bytes the page slices out of the
// file a piece at a time.

#include "archive_entry.h"
#include "member_name.h"

#include <cstdint>
#include <string>
#include <vector>

namespace web {

// Where the directory lies in a file of length bytes, from its first four.
struct DirectoryExtent {
    std::int32_t End;      // DirectoryEnd as stored
    std::uint64_t Entries; // whole entries the extractor reads before it stops
    bool CutShort;         // the file ends before the directory does
};

// The extent of the directory of a file of length bytes whose first four
// bytes are first; false when the file is shorter than four bytes.
bool ReadDirectoryExtent(const unsigned char* first, std::uint64_t length, DirectoryExtent& extent);

// What the extractor does with one member, in the order it would find out.
enum class MemberFate {
    Written,      // a file of its name
    ToConsole,    // an empty name: the data goes to standard output
    Refused,      // its name is refused; the run ends there
    NegativeSize, // the run ends there with error 100
    PastTheEnd,   // its data runs past the file's end: error 100
};

struct DirectoryRow {
    archive::ArchiveEntry Entry;
    MemberFate Fate;
    // Under Windows rules only: why the name is refused there, else null.
    const char* WindowsRefusal;
    // The extractor's line, without its CR LF.
    std::string Line;
    // Why the run ends at this member, in the extractor's words; empty
    // when it goes on.
    std::string Stop;
};

DirectoryRow DescribeEntry(const unsigned char (&raw)[archive::EntrySize], std::uint64_t length);

// For each name, the index of the last later member that writes the same
// file, or -1: the extractor overwrites the earlier one. Under POSIX rules
// two names are one file when their components are, empty and `.` ones
// left out; under Windows rules when their code-page keys are.
std::vector<std::int32_t> LaterSameFile(const std::vector<std::string>& names,
                                        archive::NameRules rules, unsigned codePage);

} // namespace web
