/*
 * Converts entries between raw bytes and ArchiveEntry, both ways in one layout: offset, size, then
 * a fixed-width name, with integers stored low byte first.
 */
#include "archive_entry.h"

#include <cstring>

std::int32_t DecodeInt32(const unsigned char* bytes) {
    // Each byte is widened before shifting, so the top one never reaches a sign bit; 2C 01 00 00
    // gives 44 + 256 = 300.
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
    // A name that fills the field is stored without a zero byte, which DecodeEntry accepts.
    while (length < NameSize && entry.Name[length] != '\0') {
        ++length;
    }
    std::memcpy(raw + 8, entry.Name, length);
    // Clears whatever raw held past the name's end.
    std::memset(raw + 8 + length, 0, NameSize - length);
}
