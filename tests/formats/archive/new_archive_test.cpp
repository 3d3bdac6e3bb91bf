#include "new_archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace archive;

namespace {

struct Placed {
    std::int32_t Offset;
    std::int32_t Size;
    bool Fits;
};

// Data follows the directory in list order; the archive may be exactly
// OffsetMax bytes long, not one more, and once past it stays past.
TEST(NewArchive, MembersFollowTheDirectoryUpToTheLongestArchive) {
    struct Case {
        std::vector<std::uint64_t> Sizes;
        std::vector<Placed> Expected;
    };
    const std::uint64_t directory2 = 4 + 2 * EntrySize;
    const Case cases[] = {
        {{3, 0}, {{46, 3, true}, {49, 0, true}}},
        {{OffsetMax - directory2, 0}, {{46, 0x7FFFFFFF - 46, true}, {0x7FFFFFFF, 0, true}}},
        {{OffsetMax - directory2 + 1, 0}, {{46, 0x7FFFFFFF - 45, false}, {INT32_MIN, 0, false}}},
        {{1, OffsetMax}, {{46, 1, true}, {47, INT32_MAX, false}}},
    };
    for (const Case& c : cases) {
        Layout layout = StartLayout(c.Sizes.size());
        EXPECT_EQ(layout.End, directory2);
        for (std::size_t i = 0; i < c.Sizes.size(); ++i) {
            ArchiveEntry entry{};
            const bool fits = PlaceMember(layout, "A", c.Sizes[i], entry);
            EXPECT_EQ(fits, c.Expected[i].Fits) << i;
            EXPECT_EQ(entry.Offset, c.Expected[i].Offset) << i;
            EXPECT_EQ(entry.Size, c.Expected[i].Size) << i;
        }
    }
}

// A name of all 13 bytes fills its field without a zero byte; the entry
// still ends in one.
TEST(NewArchive, TheEntryHoldsTheName) {
    for (const std::string name : {"A", "SUB\\B.DAT", "ABCDEFGHI.DAT"}) {
        Layout layout = StartLayout(1);
        ArchiveEntry entry{};
        entry.Name[NameSize] = 'x';
        ASSERT_TRUE(PlaceMember(layout, name, 5, entry));
        EXPECT_EQ(std::string(entry.Name), name);
        EXPECT_EQ(entry.Name[NameSize], '\0');
    }
}

} // namespace
