#pragma once
// One directory entry of an archive, as stored: 21 bytes, little-endian.

#include <cstddef>
#include <cstdint>

namespace archive {

inline constexpr std::size_t EntrySize = 21;
inline constexpr std::size_t NameSize = 13;

struct ArchiveEntry {
    std::int32_t Offset;
    std::int32_t Size;
    char Name[NameSize + 1]; // always zero-terminated, even for 13 stored bytes
};

std::int32_t DecodeInt32(const unsigned char* bytes);

ArchiveEntry DecodeEntry(const unsigned char (&raw)[EntrySize]);

void EncodeInt32(std::int32_t value, unsigned char* bytes);

// The stored form of the entry: the name up to its zero byte, zero-padded to
// the field's 13 bytes.
void EncodeEntry(const ArchiveEntry& entry, unsigned char (&raw)[EntrySize]);

} // namespace archive
