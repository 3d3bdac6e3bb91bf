// arcpack's half of the format, apart from the extractor's decoding so
// that the extractor links none of it.

#include "archive_entry.h"

#include <cstring>

namespace archive {

void EncodeInt32(std::int32_t value, unsigned char* bytes) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    }
}

void EncodeEntry(const ArchiveEntry& entry, unsigned char (&raw)[EntrySize]) {
    EncodeInt32(entry.Offset, raw);
    EncodeInt32(entry.Size, raw + 4);
    std::size_t length = 0;
    while (length < NameSize && entry.Name[length] != '\0') {
        ++length;
    }
    std::memcpy(raw + 8, entry.Name, length);
    std::memset(raw + 8 + length, 0, NameSize - length);
}

} // namespace archive
