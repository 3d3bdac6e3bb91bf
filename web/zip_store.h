#pragma once
// A zip of every member, stored as it is (no compression), with UTF-8 names,
// built a member at a time so that no member need be held with another.

#include "byte_buffer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace web {

std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count);

struct ZipEntry {
    std::string Name; // UTF-8, `/` between folders
    std::uint32_t Crc;
    std::uint32_t Size;
    std::uint32_t Offset; // of its local header
};

struct ZipIndex {
    std::vector<ZipEntry> Entries;
    std::uint64_t End = 0; // the zip's length so far
};

// The local header of the next member, whose bytes follow it; `\` in the
// name becomes `/`. False when the zip would need 64-bit fields.
bool AddZipEntry(ZipIndex& zip, const std::string& name, std::uint32_t crc, std::uint64_t size,
                 ByteBuffer& header);

// The central directory and its end record, which close the zip.
bool FinishZip(const ZipIndex& zip, ByteBuffer& tail);

} // namespace web
