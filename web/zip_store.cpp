/*
 * Writes a zip's headers while the caller supplies the members' bytes. AddZipEntry makes one local
 * header and records the member in the ZipIndex, whose End already counts the bytes that must
 * follow. FinishZip turns that record into the closing directory, so it comes after the last
 * member. The CRC has to be known before the header is made, since it is stored there.
 */
#include "zip_store.h"

#include "little_endian.h"

#include <cstring>

namespace web {

using qvs::Store16;
using qvs::Store32;

namespace {

constexpr std::size_t LocalHeaderSize = 30;
constexpr std::size_t CentralHeaderSize = 46;
constexpr std::size_t EndRecordSize = 22;
constexpr std::uint16_t Version = 20;
constexpr std::uint16_t Utf8Names = 0x0800;
// 1980-01-01 00:00, the earliest time a zip holds: the same zip on every run.
constexpr std::uint16_t DosDate = 1 << 5 | 1;

// One table entry: eight steps of the bit-reversed CRC-32, lowest bit first.
constexpr std::uint32_t CrcOfByte(std::uint32_t value) {
    for (int bit = 0; bit < 8; ++bit) {
        value = (value & 1) != 0 ? 0xEDB88320u ^ (value >> 1) : value >> 1;
    }
    return value;
}

struct CrcTable {
    std::uint32_t Values[256];
};

constexpr CrcTable MakeCrcTable() {
    CrcTable table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        table.Values[i] = CrcOfByte(i);
    }
    return table;
}

} // namespace

// Start with 0 and pass each result back in to go on with the next piece: the inversion on entry
// undoes the one on exit, so pieces give the same value as the whole.
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) {
    static const CrcTable table = MakeCrcTable();
    crc = ~crc;
    for (std::size_t i = 0; i < count; ++i) {
        crc = table.Values[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

bool AddZipEntry(ZipIndex& zip, const std::string& name, std::uint32_t crc, std::uint64_t size,
                 ByteBuffer& header) {
    const std::uint64_t end = zip.End + LocalHeaderSize + name.size() + size;
    // Counts and name lengths must fit 16 bits. End may reach 0xFF000000, which keeps 16777215
    // bytes below the 32-bit limit for what FinishZip adds.
    if (zip.Entries.size() >= 0xFFFF || name.size() > 0xFFFF || end > 0xFFFFFFFF - 0xFFFFFF) {
        return false;
    }
    // End has not moved yet, so it is where this local header starts. With End at 0, a 5-byte name
    // and 100 bytes of data, the next member's offset is 30 + 5 + 100 = 135.
    ZipEntry entry{name, crc, static_cast<std::uint32_t>(size),
                   static_cast<std::uint32_t>(zip.End)};
    // One byte replaces one byte, so name.size() still holds for the header below.
    for (char& c : entry.Name) {
        c = c == '\\' ? '/' : c;
    }
    if (!Resize(header, LocalHeaderSize + name.size())) {
        return false;
    }
    std::uint8_t* p = header.Data;
    Store32(p, 0x04034B50);
    Store16(p + 4, Version);
    Store16(p + 6, Utf8Names);
    Store16(p + 8, 0); // stored
    Store16(p + 10, 0);
    Store16(p + 12, DosDate);
    Store32(p + 14, entry.Crc);
    // Stored data has the same size packed and unpacked, so both fields take it.
    Store32(p + 18, entry.Size);
    Store32(p + 22, entry.Size);
    Store16(p + 26, static_cast<std::uint16_t>(name.size()));
    Store16(p + 28, 0);
    std::memcpy(p + LocalHeaderSize, entry.Name.data(), name.size());
    // The index changes only once nothing can fail by returning false, so a refused member leaves
    // no trace in it.
    zip.Entries.push_back(entry);
    zip.End = end;
    return true;
}

bool FinishZip(const ZipIndex& zip, ByteBuffer& tail) {
    std::size_t size = EndRecordSize;
    for (const ZipEntry& entry : zip.Entries) {
        size += CentralHeaderSize + entry.Name.size();
    }
    if (!Resize(tail, size)) {
        return false;
    }
    std::uint8_t* p = tail.Data;
    for (const ZipEntry& entry : zip.Entries) {
        Store32(p, 0x02014B50);
        Store16(p + 4, Version);
        Store16(p + 6, Version);
        Store16(p + 8, Utf8Names);
        Store16(p + 10, 0);
        Store16(p + 12, 0);
        Store16(p + 14, DosDate);
        Store32(p + 16, entry.Crc);
        Store32(p + 20, entry.Size);
        Store32(p + 24, entry.Size);
        Store16(p + 28, static_cast<std::uint16_t>(entry.Name.size()));
        std::memset(p + 30, 0, 12); // no extra field, comment, disk or attributes
        Store32(p + 42, entry.Offset);
        std::memcpy(p + CentralHeaderSize, entry.Name.data(), entry.Name.size());
        p += CentralHeaderSize + entry.Name.size();
    }
    const auto count = static_cast<std::uint16_t>(zip.Entries.size());
    Store32(p, 0x06054B50);
    Store16(p + 4, 0);
    Store16(p + 6, 0);
    Store16(p + 8, count);
    Store16(p + 10, count);
    // The directory's length leaves out the end record, and its start is zip.End, since the tail
    // follows the last member's bytes directly.
    Store32(p + 12, static_cast<std::uint32_t>(size - EndRecordSize));
    Store32(p + 16, static_cast<std::uint32_t>(zip.End));
    Store16(p + 20, 0);
    return true;
}

} // namespace web
