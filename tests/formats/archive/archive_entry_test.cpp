/*
 * Checks that EncodeEntry writes the exact bytes of a directory entry and that DecodeEntry turns
 * them back into the same entry.
 */
#include "archive_entry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

using namespace archive;

namespace {

TEST(EncodeEntry, StoresLittleEndianFieldsAndAZeroPaddedName) {
    ArchiveEntry entry{};
    entry.Offset = 0x01020304;
    entry.Size = -2;
    std::strcpy(entry.Name, "AB");
    unsigned char raw[EntrySize];
    // Filled with a nonzero byte so that padding the encoder failed to write would show up in the
    // comparison.
    std::memset(raw, 0xEE, sizeof raw);
    EncodeEntry(entry, raw);
    // The elements not listed are zero, so the comparison covers the padding to the end of the
    // name.
    const unsigned char expected[EntrySize] = {4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF, 'A', 'B'};
    EXPECT_EQ(std::memcmp(raw, expected, EntrySize), 0);
}

TEST(EncodeEntry, DecodesBackToTheSameEntry) {
    const char* names[] = {"", "A", "ABCDEFGH.DAT", "SUB\\\xC9T\xC9.X"};
    const std::int32_t values[] = {0, 1, INT32_MAX, INT32_MIN, -1, 25};
    for (const char* name : names) {
        for (const std::int32_t value : values) {
            ArchiveEntry entry{};
            entry.Offset = value;
            // The complement keeps the two fields different, so swapping them would be noticed: 25
            // goes with -26, INT32_MAX with INT32_MIN.
            entry.Size = ~value;
            std::strcpy(entry.Name, name);
            unsigned char raw[EntrySize];
            EncodeEntry(entry, raw);
            const ArchiveEntry back = DecodeEntry(raw);
            EXPECT_EQ(back.Offset, entry.Offset);
            EXPECT_EQ(back.Size, entry.Size);
            EXPECT_STREQ(back.Name, name);
        }
    }
}

} // namespace
