#pragma once
// Where the members of a new archive go: the directory of all of them
// first, then each member's data in directory order, right after the data
// of the one before.

#include "archive_entry.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace archive {

// The most an offset holds, and so the longest archive.
inline constexpr std::uint64_t OffsetMax = 0x7FFFFFFF;

// A new archive laid out a member at a time.
struct Layout {
    std::uint64_t End; // its length so far
};

// An archive of count members before any is placed: its directory.
Layout StartLayout(std::size_t count);

// Places the next member, of size bytes, and gives its entry (the name's
// bytes, at most NameSize of them, then zeros). False when the archive
// passes OffsetMax with it; its entry is then of no use, nor that of any
// member after it.
bool PlaceMember(Layout& layout, std::string_view name, std::uint64_t size, ArchiveEntry& entry);

} // namespace archive
