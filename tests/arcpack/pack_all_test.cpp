#include "archive_entry.h"
#include "host_fake.h"
#include "pack_all.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace archive;
using namespace arcpack;

namespace {

std::vector<unsigned char> Bytes(std::size_t count, int seed) {
    std::vector<unsigned char> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<unsigned char>((i * 7 + static_cast<std::size_t>(seed)) % 251);
    }
    return bytes;
}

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
    const std::size_t sizes[] = {0, 5, PackBufferSize - 4 - EntrySize, PackBufferSize + 7};
    for (const std::size_t size : sizes) {
        for (const long change : {1L, -1L, 4096L}) {
            if (size == 0 && change < 0) {
                continue;
            }
            fake::Reset();
            fake::State.Files["M"] = Bytes(size, 1);
            fake::State.Changing = "M";
            fake::State.Change = change;
            EXPECT_EQ(PackAll("x.arc", "M\n"), 1) << size << " " << change;
            EXPECT_EQ(fake::State.Errors, "arcpack: M: changed its size while it was packed\n");
            EXPECT_FALSE(fake::State.Finished);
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
        {0, false, false, "arcpack: x.arc: the medium is full\n"},
        {PackBufferSize, false, false, "arcpack: x.arc: the medium is full\n"},
        {static_cast<std::size_t>(-1), true, false,
         "arcpack: x.arc: exists already; an archive is never replaced\n"},
        {static_cast<std::size_t>(-1), false, true, "arcpack: standard output: console gone\n"},
    };
    for (const Case& c : cases) {
        fake::Reset();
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

// Two names that one Windows code page makes one file are refused, named
// with the code pages where they are when not in all; names that differ in
// every page are packed.
TEST(PackAll, NamesOfOneWindowsFileInAnyCodePageAreRefused) {
    struct Case {
        const char* First;
        const char* Second;
        const char* Errors; // empty: packed
    };
    const Case cases[] = {
        {"A.DAT", "a.dat", "arcpack: a.dat: the same file as A.DAT on Windows\n"},
        {"SUB\\A.DAT", "./sub/a.dat",
         "arcpack: ./sub/a.dat: the same file as SUB\\A.DAT on Windows\n"},
        {"\xE9.DAT", "\xC9.DAT",
         "arcpack: \xC9.DAT: the same file as \xE9.DAT on Windows in code pages 1252, 1250, 1251\n"},
        {"\xFF.DAT", "\x9F.DAT",
         "arcpack: \x9F.DAT: the same file as \xFF.DAT on Windows in code page 1252\n"},
        {"\xB9.DAT", "\xA5.DAT",
         "arcpack: \xA5.DAT: the same file as \xB9.DAT on Windows in code page 1250\n"},
        {"\xB8.DAT", "\xA8.DAT",
         "arcpack: \xA8.DAT: the same file as \xB8.DAT on Windows in code page 1251\n"},
        {"\x82\x82.DAT", "\x82\x61.DAT",
         "arcpack: \x82\x61.DAT: the same file as \x82\x82.DAT on Windows in code page 932\n"},
        {"\xB5.DAT", "M.DAT", ""},
        {"\x82\x60.DAT", "\x82\x61.DAT", ""},
    };
    for (const Case& c : cases) {
        fake::Reset();
        fake::State.Files[c.First] = Bytes(3, 1);
        fake::State.Files[c.Second] = Bytes(5, 2);
        const int status = PackAll("x.arc", std::string(c.First) + "\n" + c.Second + "\n");
        EXPECT_EQ(fake::State.Errors, c.Errors) << c.Second;
        EXPECT_EQ(status, c.Errors[0] == '\0' ? 0 : 1) << c.Second;
        EXPECT_EQ(fake::State.Finished, c.Errors[0] == '\0') << c.Second;
    }
}

// Each later name is set against the first of the list it is one file
// with, in whichever code page; every one is reported, in list order.
TEST(PackAll, EachNameOfOneFileNamesTheFirst) {
    fake::Reset();
    for (const char* name : {"\xE9", "\xC9", "\xFF", "\x9F"}) {
        fake::State.Files[name] = Bytes(1, 1);
    }
    EXPECT_EQ(PackAll("x.arc", "\xFF\n\xE9\n\x9F\n\xC9\n"), 1);
    EXPECT_EQ(fake::State.Errors,
              "arcpack: \x9F: the same file as \xFF on Windows in code page 1252\n"
              "arcpack: \xC9: the same file as \xE9 on Windows in code pages 1252, 1250, 1251\n");
    EXPECT_FALSE(fake::State.Creating);
}

// A list that names nothing, or that a failed extraction wrote, makes no
// archive; a line only like the failure report is a name as any other.
TEST(PackAll, AListOfNoMemberOrOfAFailedExtractionIsRefused) {
    struct Case {
        const char* List;
        const char* Errors;
    };
    const Case cases[] = {
        {"", "arcpack: standard input: the list names no member\n"},
        {"\r\n \t\n\n", "arcpack: standard input: the list names no member\n"},
        {"Runtime error 002 at 0001:0010.\r\n",
         "arcpack: standard input: the extraction this list came from failed (Runtime error 002 "
         "at 0001:0010.)\n"},
        {"Extracting A @ 25, size 1...\r\nRuntime error 003 at 0001:0058.\r\n",
         "arcpack: standard input: the extraction this list came from failed (Runtime error 003 "
         "at 0001:0058.)\n"},
        {"A\nRuntime error 3 at 0001:0058.\n",
         "arcpack: Runtime error 3 at 0001:0058.: longer than 13 bytes\n"},
        {"A\nRuntime error 003 at 0001:00e0.\n",
         "arcpack: Runtime error 003 at 0001:00e0.: longer than 13 bytes\n"},
    };
    for (const Case& c : cases) {
        fake::Reset();
        fake::State.Files["A"] = Bytes(1, 1);
        EXPECT_EQ(PackAll("x.arc", c.List), 1) << c.List;
        EXPECT_EQ(fake::State.Errors, c.Errors) << c.List;
        EXPECT_FALSE(fake::State.Creating);
        EXPECT_FALSE(fake::State.Finished);
    }
}

// Each line's name goes to the host as the text it is in, which a Windows
// console shows by: a Unicode list's name before its conversion as UTF-8,
// a converted or a plain list's name as the archive's bytes, the archive's
// path as the command line's text; the rest of the line as the archive's.
TEST(PackAll, ReportsEachNameAsTheTextItIsIn) {
    struct Case {
        std::string List;
        const char* Name;
        char Source;
        const char* Why;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF\xD0\x96.DAT\n", "\xD0\x96.DAT", 'u', "not in the fake's code page"},
        {std::string("\xFF\xFE\x16\x04.\0D\0A\0T\0\n\0", 14), "\xD0\x96.DAT", 'u',
         "not in the fake's code page"},
        {"\xEF\xBB\xBF\xC3\xA9.DAT\n", "\xE9.DAT", 'a', "no such file"},
        {"\xE9.DAT\n", "\xE9.DAT", 'a', "no such file"},
        {"A\n", "x.arc", 'c', "exists already; an archive is never replaced"},
    };
    for (const Case& c : cases) {
        fake::Reset();
        fake::State.NamesInLatin1 = true;
        fake::State.Files["A"] = Bytes(1, 1);
        if (c.Source == 'c') {
            fake::State.Files["x.arc"] = Bytes(1, 1);
        }
        EXPECT_EQ(PackAll("x.arc", c.List), 1) << c.Name;
        const std::string name = c.Name;
        const std::string rest = std::string(": ") + c.Why + "\n";
        EXPECT_EQ(fake::State.Errors, "arcpack: " + name + rest);
        EXPECT_EQ(fake::State.ErrorSources, std::string(9, 'a') +
                                                std::string(name.size(), c.Source) +
                                                std::string(rest.size(), 'a'))
            << c.Name;
    }
}

// A name of 13 bytes fills the field without a zero byte, as the extractor
// reads it; one byte more is refused.
TEST(PackAll, AThirteenByteNameFillsItsField) {
    fake::Reset();
    const std::string name = "ABCDEFGHI.DAT";
    fake::State.Files[name] = Bytes(3, 1);
    EXPECT_EQ(PackAll("x.arc", name + "\n"), 0);
    std::vector<unsigned char> expected;
    Put32(expected, 4 + EntrySize);
    Put32(expected, 4 + EntrySize);
    Put32(expected, 3);
    expected.insert(expected.end(), name.begin(), name.end());
    const auto data = Bytes(3, 1);
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(fake::State.Archive, expected);
    EXPECT_EQ(fake::State.Console, "Packing ABCDEFGHI.DAT @ 25, size 3...\r\n");

    fake::Reset();
    fake::State.Files["ABCDEFGHIJ.DAT"] = Bytes(3, 1);
    EXPECT_EQ(PackAll("x.arc", "ABCDEFGHIJ.DAT\n"), 1);
    EXPECT_EQ(fake::State.Errors, "arcpack: ABCDEFGHIJ.DAT: longer than 13 bytes\n");
}

} // namespace
