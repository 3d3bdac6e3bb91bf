#pragma once
// One directory entry of an archive, as stored: 21 bytes, little-endian.

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t EntrySize = 21;
inline constexpr std::size_t NameSize = 13;

struct ArchiveEntry {
    std::int32_t Offset;
    std::int32_t Size;
    char Name[NameSize + 1]; // always zero-terminated, even for 13 stored bytes
};

std::int32_t DecodeInt32(const unsigned char* bytes);

ArchiveEntry DecodeEntry(const unsigned char (&raw)[EntrySize]);
