#include "archive_entry.h"

#include <cstring>

namespace archive {

std::int32_t DecodeInt32(const unsigned char* bytes) {
    const std::uint32_t value = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
    return static_cast<std::int32_t>(value);
}

ArchiveEntry DecodeEntry(const unsigned char (&raw)[EntrySize]) {
    ArchiveEntry entry{};
    entry.Offset = DecodeInt32(raw);
    entry.Size = DecodeInt32(raw + 4);
    // A field without a zero byte is taken whole; the extra byte ends it.
    std::memcpy(entry.Name, raw + 8, NameSize);
    entry.Name[NameSize] = '\0';
    return entry;
}

} // namespace archive
