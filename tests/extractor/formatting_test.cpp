/*
 * Checks the texts the extractor prints and the decoding of the directory entry that one of them
 * is made from. Raw lays an entry out as bytes and sends it through DecodeEntry, so the
 * announcement cases depend on the decoder as well. The formatters write into the caller's buffer
 * and return a length; the strings compared are built from that length, so no closing zero is
 * needed.
 */
#include "announce.h"
#include "archive_entry.h"
#include "check_io.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

using namespace archive;
using namespace archive_host;
using namespace extractor;

namespace {

std::string Signed(std::int32_t value) {
    char out[SignedDecimalMax];
    // Both arguments are evaluated before the constructor runs, so out is already filled when the
    // string copies from it.
    return std::string(out, FormatSigned(value, out));
}

TEST(FormatSigned, PrintsWithoutPaddingAndWithSign) {
    EXPECT_EQ(Signed(0), "0");
    EXPECT_EQ(Signed(7), "7");
    EXPECT_EQ(Signed(-1), "-1");
    EXPECT_EQ(Signed(10240), "10240");
    EXPECT_EQ(Signed(INT32_MAX), "2147483647");
    // The smallest value has no positive counterpart in 32 bits, so a formatter that merely
    // negated its argument would fail here.
    EXPECT_EQ(Signed(INT32_MIN), "-2147483648");
}

ArchiveEntry Raw(std::int32_t offset, std::int32_t size, const std::string& name) {
    unsigned char raw[EntrySize] = {};
    const auto put = [&](std::size_t at, std::int32_t value) {
        // As unsigned, a negative value shifts out byte by byte: -2 becomes FE FF FF FF, lowest
        // byte first.
        const auto bits = static_cast<std::uint32_t>(value);
        for (std::size_t i = 0; i < 4; ++i) {
            raw[at + i] = static_cast<unsigned char>(bits >> (8 * i));
        }
    };
    put(0, offset);
    put(4, size);
    // A shorter name keeps the zeros of the initialiser behind it, a longer one is cut at
    // NameSize. Going by size() lets a name with a zero inside pass through complete.
    std::memcpy(raw + 8, name.data(), name.size() < NameSize ? name.size() : NameSize);
    return DecodeEntry(raw);
}

std::string Announce(const ArchiveEntry& entry) {
    char out[AnnouncementMax];
    return std::string(out, FormatAnnouncement(entry, out));
}

TEST(FormatAnnouncement, PiecesInOrder) {
    EXPECT_EQ(Announce(Raw(25, 300, "TITLE.DAT")), "Extracting TITLE.DAT @ 25, size 300...\r\n");
    EXPECT_EQ(Announce(Raw(-1, 0, "A")), "Extracting A @ -1, size 0...\r\n");
    EXPECT_EQ(Announce(Raw(INT32_MIN, INT32_MIN, "")),
              "Extracting  @ -2147483648, size -2147483648...\r\n");
}

TEST(DecodeEntry, LittleEndianFieldsAndNameToItsZero) {
    // The explicit length carries the bytes after the inner zero into the field; a string made
    // from the literal alone would end at AB.
    const ArchiveEntry entry = Raw(0x01020304, -2, std::string("AB\0CDEFGHIJK", 13));
    EXPECT_EQ(entry.Offset, 0x01020304);
    EXPECT_EQ(entry.Size, -2);
    EXPECT_STREQ(entry.Name, "AB");
}

TEST(DecodeEntry, NameWithoutZeroIsTakenWhole) {
    char full[NameSize + 1] = "ABCDEFGHIJKLM";
    unsigned char raw[EntrySize] = {};
    // Leaves out the closing zero of full, so the field holds 13 letters and the entry has to
    // supply its own end.
    std::memcpy(raw + 8, full, NameSize);
    const ArchiveEntry entry = DecodeEntry(raw);
    EXPECT_STREQ(entry.Name, "ABCDEFGHIJKLM");
    EXPECT_EQ(Announce(entry), "Extracting ABCDEFGHIJKLM @ 0, size 0...\r\n");
}

TEST(FormatReport, ThreeDigitCodeAndLocation) {
    char out[ReportSize];
    EXPECT_EQ(std::string(out, FormatReport(5, "0001:0058", out)),
              "Runtime error 005 at 0001:0058.\r\n");
    EXPECT_EQ(std::string(out, FormatReport(100, "0001:0010", out)),
              "Runtime error 100 at 0001:0010.\r\n");
    EXPECT_EQ(std::string(out, FormatReport(162, "ABCD:EF01", out)),
              "Runtime error 162 at ABCD:EF01.\r\n");
}

} // namespace
