/*
 * Runs PackAll against the in-memory host and compares the archive bytes, the console text and the
 * error text with values worked out here. Each case starts with Reset, then sets files and faults
 * in State, because the run reads them from there. The failing runs must return 1, print one exact
 * error line and leave neither a finished nor a half-made archive.
 */
#include "archive_entry.h"
#include "host_fake.h"
#include "pack_all.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Seed 1 gives 1, 8, 15 and so on, wrapping at 251 (index 36 gives 253, so 2). Another small seed
// gives a different byte at every index, so members swapped in the archive would show.
std::vector<unsigned char> Bytes(std::size_t count, int seed) {
    std::vector<unsigned char> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<unsigned char>((i * 7 + static_cast<std::size_t>(seed)) % 251);
    }
    return bytes;
}

// Lowest byte first: 0x01020304 is added as 04 03 02 01.
void Put32(std::vector<unsigned char>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

// Members around the buffer's size, so that one is split over two writes
// and another ends exactly where the buffer does.
TEST(PackAll, WritesTheDirectoryThenTheDataInListOrder) {
    fake::Reset();
    const std::size_t directory = 4 + 3 * EntrySize;
    // The directory, A and the second member add up to exactly PackBufferSize, so C starts at that
    // offset and runs one byte past a second full buffer.
    const std::vector<std::pair<std::string, std::size_t>> members = {
        {"A", 3}, {"SUB\\B", PackBufferSize - directory - 3}, {"C", PackBufferSize + 1}};
    std::vector<unsigned char> expected;
    Put32(expected, static_cast<std::uint32_t>(directory));
    std::uint32_t offset = static_cast<std::uint32_t>(directory);
    std::string lines;
    int seed = 0;
    for (const auto& [name, size] : members) {
        fake::State.Files[name] = Bytes(size, ++seed);
        Put32(expected, offset);
        Put32(expected, static_cast<std::uint32_t>(size));
        // The name field has a fixed width, so the rest is filled with zero bytes.
        std::string field = name;
        field.resize(NameSize, '\0');
        expected.insert(expected.end(), field.begin(), field.end());
        lines += "Packing " + name + " @ " + std::to_string(offset) + ", size " +
                 std::to_string(size) + "...\r\n";
        offset += static_cast<std::uint32_t>(size);
    }
    for (const auto& [name, size] : members) {
        const auto& data = fake::State.Files[name];
        expected.insert(expected.end(), data.begin(), data.end());
    }
    // The list mixes a bare line feed, a CR LF and a last line with no ending; all three must give
    // clean names.
    EXPECT_EQ(PackAll("x.arc", "A\nSUB\\B\r\nC"), 0);
    EXPECT_TRUE(fake::State.Finished);
    EXPECT_EQ(fake::State.Archive, expected);
    EXPECT_EQ(fake::State.Console, lines);
    EXPECT_EQ(fake::State.Errors, "");
}

// A file that grows is seen by the byte asked for beyond its size, one that
// shrinks by a read that comes up short; wherever that falls in the buffer,
// the run ends and the archive goes.
TEST(PackAll, AMemberThatChangesItsSizeEndsTheRun) {
    // With one member the directory takes 4 + EntrySize bytes, so the third size ends the member
    // exactly at the buffer's end and the fourth runs into another buffer.
    const std::size_t sizes[] = {0, 5, PackBufferSize - 4 - EntrySize, PackBufferSize + 7};
    for (const std::size_t size : sizes) {
        for (const long change : {1L, -1L, 4096L}) {
            // The fake stops at zero bytes, so an empty member cannot shrink and the run would see
            // no change.
            if (size == 0 && change < 0) {
                continue;
            }
            fake::Reset();
            fake::State.Files["M"] = Bytes(size, 1);
            fake::State.Changing = "M";
            fake::State.Change = change;
            EXPECT_EQ(PackAll("x.arc", "M\n"), 1) << size << " " << change;
            EXPECT_EQ(fake::State.Errors, "packer: M: changed its size while it was packed\n");
            EXPECT_FALSE(fake::State.Finished);
            // Finished is false too, so HostFinish did not succeed; an archive that was begun must
            // have gone through HostDiscard.
            EXPECT_FALSE(fake::State.Creating);
        }
    }
}

TEST(PackAll, FailuresPartWayLeaveNoArchive) {
    struct Case {
        std::size_t WriteBudget;
        bool TakenAtFinish;
        bool ConsoleFails;
        const char* Errors;
    };
    const Case cases[] = {
        {0, false, false, "packer: x.arc: the medium is full\n"},
        {PackBufferSize, false, false, "packer: x.arc: the medium is full\n"},
        {static_cast<std::size_t>(-1), true, false,
         "packer: x.arc: exists already; an archive is never replaced\n"},
        {static_cast<std::size_t>(-1), false, true, "packer: standard output: console gone\n"},
    };
    for (const Case& c : cases) {
        fake::Reset();
        // The member alone is 10 bytes larger than the second case's budget, so that run fails
        // however its writes are divided.
        fake::State.Files["A"] = Bytes(PackBufferSize + 10, 1);
        fake::State.WriteBudget = c.WriteBudget;
        fake::State.TakenAtFinish = c.TakenAtFinish;
        fake::State.ConsoleFails = c.ConsoleFails;
        EXPECT_EQ(PackAll("x.arc", "A\n"), 1);
        EXPECT_EQ(fake::State.Errors, c.Errors);
        EXPECT_FALSE(fake::State.Finished);
        EXPECT_FALSE(fake::State.Creating);
    }
}

} // namespace
