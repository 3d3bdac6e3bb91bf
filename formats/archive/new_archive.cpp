/*
 * Hands out member offsets from a running 64-bit end, so that passing OffsetMax shows instead of
 * wrapping. One Layout from StartLayout must go through PlaceMember in directory order.
 */
#include "new_archive.h"

#include <cstring>

namespace archive {

Layout StartLayout(std::size_t count) {
    // With two members, 4 + 21 * 2 puts the first one's data at 46.
    return Layout{4 + EntrySize * std::uint64_t{count}};
}

bool PlaceMember(Layout& layout, std::string_view name, std::uint64_t size, ArchiveEntry& entry) {
    entry = ArchiveEntry{};
    entry.Offset = static_cast<std::int32_t>(layout.End);
    entry.Size = static_cast<std::int32_t>(size);
    std::memcpy(entry.Name, name.data(), name.size() < NameSize ? name.size() : NameSize);
    layout.End += size;
    return layout.End <= OffsetMax;
}

} // namespace archive
