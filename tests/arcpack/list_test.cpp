// The list both ways: the lines arcpack reads, and the list arcpack --list
// prints of an archive, over the in-memory host.

#include "archive_entry.h"
#include "host.h"
#include "host_fake.h"
#include "list_archive.h"
#include "list_reader.h"
#include "pack_all.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace archive;
using namespace arcpack;

namespace {

using Bytes = std::vector<unsigned char>;

void Put32(Bytes& out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
    }
}

struct Entry {
    std::string Name;
    std::int32_t Offset;
    std::int32_t Size;
};

// A directory of the entries, ending at directoryEnd, then filler up to
// length bytes.
Bytes MakeArchive(const std::vector<Entry>& entries, std::int32_t directoryEnd,
                  std::size_t length) {
    Bytes out;
    Put32(out, directoryEnd);
    for (const Entry& e : entries) {
        Put32(out, e.Offset);
        Put32(out, e.Size);
        std::string name = e.Name;
        name.resize(NameSize, '\0');
        out.insert(out.end(), name.begin(), name.end());
    }
    while (out.size() < length) {
        out.push_back(static_cast<unsigned char>(out.size() % 251));
    }
    out.resize(length);
    return out;
}

std::int32_t DirectoryOf(std::size_t entries) {
    return static_cast<std::int32_t>(4 + EntrySize * entries);
}

TEST(ListReader, ALineStandsForItsName) {
    struct Case {
        const char* Line;
        const char* Name;
    };
    const Case cases[] = {
        {"A.DAT", "A.DAT"},
        {"A.DAT @ 25, size 300", "A.DAT"},
        {"Extracting A.DAT @ 25, size 300...", "A.DAT"},
        {"SUB\\B @ -1, size -2147483648", "SUB\\B"},
        {" @ 25, size 3", ""},
        // Only the last " @ " and two numbers as the extractor prints them go.
        {"A @ B @ 0, size 0", "A @ B"},
        {"X @ 1, size 2 @ 46, size 9", "X @ 1, size 2"},
        {"X @ 1, size 2", "X"},
        {"A @ 01, size 2", "A @ 01, size 2"},
        {"A @ 1, size -0", "A @ 1, size -0"},
        {"A @ 1, size 12345678901", "A @ 1, size 12345678901"},
        {"A @ 1, size 2 ", "A @ 1, size 2 "},
        {"A @ 1,size 2", "A @ 1,size 2"},
        {"A@ 1, size 2", "A@ 1, size 2"},
        {"A @ , size 2", "A @ , size 2"},
        // The bytes of a byte-order mark inside a name are its letters in
        // the archive's code page: "стреляю" in 1251, a kanji and "ｻｿ" in 932.
        {"\xF1\xF2\xF0\xE5\xEB\xFF\xFE.QVS", "\xF1\xF2\xF0\xE5\xEB\xFF\xFE.QVS"},
        {"\x88\xEF\xBB\xBF.QVS @ 25, size 3", "\x88\xEF\xBB\xBF.QVS"},
    };
    for (const Case& c : cases) {
        MemberList list{};
        const std::string bytes = std::string(c.Line) + "\r\n";
        ASSERT_TRUE(ReadList(bytes, list)) << c.Line;
        ASSERT_EQ(list.Names.size(), 1u) << c.Line;
        EXPECT_EQ(list.Names[0], c.Name) << c.Line;
    }
}

// What joined lists, CR-only or doubled CR line ends and UTF-16 without its
// mark leave is refused whole, with what was found and where.
TEST(ListReader, ListsThatWentWrongAreRefusedWithWhatWasFound) {
    struct Case {
        std::string List;
        const char* Errors;
    };
    const std::string bom = "\xEF\xBB\xBF";
    const Case cases[] = {
        {bom + "A\r\nB\r\n" + bom + "C\r\n",
         "arcpack: standard input: line 3: a byte-order mark in the middle of the list (two "
         "lists joined into one?)\n"},
        {"A\nB\n" + bom + "C\n",
         "arcpack: standard input: line 3: a byte-order mark in the middle of the list (two "
         "lists joined into one?)\n"},
        {std::string("A\r\n\xFF\xFE" "B\0\r\0\n\0", 10),
         "arcpack: standard input: line 2: a byte-order mark in the middle of the list (two "
         "lists joined into one?)\n"},
        {std::string("\xFF\xFE" "A\0\n\0\xFF\xFE" "B\0", 10),
         "arcpack: standard input: line 2: a byte-order mark in the middle of the list (two "
         "lists joined into one?)\n"},
        {"A\rB\rC\r",
         "arcpack: standard input: line 1: a CR inside the line; lines end in LF or CR LF, not "
         "in CR alone\n"},
        {"A\nB\rC\n",
         "arcpack: standard input: line 2: a CR inside the line; lines end in LF or CR LF, not "
         "in CR alone\n"},
        {"A\r\r\n", "arcpack: standard input: line 1: CR CR LF line ends (a list converted to CR "
                     "LF twice)\n"},
        {"A\r\nB\r\r\nC\r\r\n", "arcpack: standard input: line 2: CR CR LF line ends (a list "
                                 "converted to CR LF twice)\n"},
        {"A\r\r", "arcpack: standard input: line 1: a CR inside the line; lines end in LF or CR "
                  "LF, not in CR alone\n"},
        {std::string("A\0.\0D\0\r\0\n\0B\0\r\0\n\0", 16),
         "arcpack: standard input: UTF-16 without a byte-order mark (every other byte is zero); "
         "save it as UTF-8, or as UTF-16 with its mark\n"},
        {std::string("\0A\0.\0D\0\n", 8),
         "arcpack: standard input: UTF-16 without a byte-order mark (every other byte is zero); "
         "save it as UTF-8, or as UTF-16 with its mark\n"},
        {std::string("ABCDEF\nGHIJKL\nMN\0P\n", 19),
         "arcpack: standard input: line 3: a zero byte, which no name holds\n"},
        {std::string("\xFF\xFE" "A\0\n\0B\0\0\0", 10),
         "arcpack: standard input: line 2: a zero byte, which no name holds\n"},
        {std::string("\xFF\xFE" "A\0\n\0\x00\xDC", 8),
         "arcpack: standard input: UTF-16 that does not decode\n"},
    };
    for (const Case& c : cases) {
        fake::Reset();
        for (const char* name : {"A", "B", "C"}) {
            fake::State.Files[name] = {1};
        }
        EXPECT_EQ(PackAll("x.arc", c.List), 1) << c.Errors;
        EXPECT_EQ(fake::State.Errors, c.Errors);
        EXPECT_FALSE(fake::State.Creating);
    }
}

// The blank a line ends in by mistake is named for what it is; a name whose
// other parts are refused keeps that refusal.
TEST(ListReader, ANameEndingInABlankSaysSo) {
    fake::Reset();
    fake::State.Files["A.DAT"] = {1};
    EXPECT_EQ(PackAll("x.arc", "A.DAT \nA.DAT @ 1, size 1\nNUL \nAB:C \n"), 1);
    EXPECT_EQ(fake::State.Errors,
              "arcpack: A.DAT : ends in a blank, which is part of the name here but dropped on "
              "Windows\n"
              "arcpack: NUL : a Windows device name\n"
              "arcpack: AB:C : an alternate data stream\n");
}

class ListArchiveFake : public ::testing::Test {
  protected:
    int List(Bytes archive) {
        fake::Reset(std::move(archive));
        return ListArchive("a.arc");
    }
};

// The list of an archive arcpack wrote packs it again byte for byte, with
// names of every kind arcpack takes.
TEST_F(ListArchiveFake, TheListPacksTheSameArchive) {
    const std::vector<std::pair<std::string, std::size_t>> members = {
        {"A.DAT", 3},   {"SUB\\B", 0},          {"SUB/C D", 10241},
        {"\xC9T\xC9", 7}, {"X @ 1, size 2", 5}, {"ABCDEFGHI.DAT", 1},
        // A name that starts as a byte-order mark does: listed in the
        // extractor's form, as a bare line would read as a mark.
        {"\xFF\xFEX", 2}};
    fake::Reset();
    std::string list;
    for (const auto& [name, size] : members) {
        fake::State.Files[name] = Bytes(size, static_cast<unsigned char>(size));
        list += name[0] == '\xFF' ? "Extracting " + name + " @ 0, size 0...\n"
                                   : name + (name[0] == 'X' ? " @ 0, size 0\n" : "\n");
    }
    const auto files = fake::State.Files;
    ASSERT_EQ(PackAll("a.arc", list), 0) << fake::State.Errors;
    const Bytes packed = fake::State.Archive;

    EXPECT_EQ(List(packed), 0);
    EXPECT_EQ(fake::State.Errors, "");
    const std::string listed = fake::State.Console;
    EXPECT_EQ(listed.substr(0, 42), "A.DAT @ 151, size 3\r\nSUB\\B @ 154, size 0\r\n");
    EXPECT_NE(listed.find("\r\nExtracting \xFF\xFEX @ "), std::string::npos);

    fake::Reset();
    fake::State.Files = files;
    ASSERT_EQ(PackAll("b.arc", listed), 0) << fake::State.Errors;
    EXPECT_EQ(fake::State.Archive, packed);
}

// Every member has its line on standard output; those the extractor would
// refuse, or that a line cannot stand for, also one on standard error.
TEST_F(ListArchiveFake, RefusedMembersAreListedAndTold) {
    const std::vector<Entry> entries = {
        {"OK", 172, 1},      {"../UP", 172, 1},  {"NEG", 172, -1},      {"FAR", 170, 5},
        {"TOP", -1, 1},      {"ZERO", -1, 0},    {"", 172, 1},          {"LINE\nFEED", 172, 1},
    };
    EXPECT_EQ(List(MakeArchive(entries, DirectoryOf(entries.size()), 173)), 1);
    EXPECT_EQ(fake::State.Console,
              "OK @ 172, size 1\r\n"
              "../UP @ 172, size 1\r\n"
              "NEG @ 172, size -1\r\n"
              "FAR @ 170, size 5\r\n"
              "TOP @ -1, size 1\r\n"
              "ZERO @ -1, size 0\r\n"
              " @ 172, size 1\r\n"
              "LINE\\x0AFEED @ 172, size 1\r\n");
    EXPECT_EQ(fake::State.Errors,
              "arcpack: ../UP @ 172, size 1: the extractor refuses it: leaves the current "
              "directory\n"
              "arcpack: NEG @ 172, size -1: the extractor refuses it: it has a negative size\n"
              "arcpack: FAR @ 170, size 5: the extractor refuses it: its data ends at byte 175, "
              "past the end of the archive (173 bytes)\n"
              "arcpack: TOP @ -1, size 1: the extractor refuses it: its data ends at byte "
              "4294967296, past the end of the archive (173 bytes)\n"
              "arcpack:  @ 172, size 1: an empty name: the extractor writes its data to standard "
              "output, and no line of a list names it\n"
              "arcpack: LINE\\x0AFEED @ 172, size 1: a control character in the name, shown as "
              "\\xNN: no line of a list holds it\n");
}

TEST_F(ListArchiveFake, DirectoriesOfNoMemberOrMalformed) {
    struct Case {
        const char* What;
        Bytes Archive;
        int Status;
        std::string Console;
        std::string Errors;
    };
    const std::vector<Entry> two = {{"A", 46, 1}, {"B", 46, 1}};
    const std::string listed = "A @ 46, size 1\r\nB @ 46, size 1\r\n";
    const Case cases[] = {
        {"no member", MakeArchive({}, 4, 4), 0, "", ""},
        {"empty file", {}, 1, "",
         "arcpack: a.arc: shorter than the 4 bytes that say where the directory ends\n"},
        {"three bytes", {4, 0, 0}, 1, "",
         "arcpack: a.arc: shorter than the 4 bytes that say where the directory ends\n"},
        {"end before the start", MakeArchive(two, -1, 47), 1, "",
         "arcpack: a.arc: the directory ends at byte -1, before it starts at byte 4; the "
         "extractor takes it for no member\n"},
        {"end inside an entry", MakeArchive(two, DirectoryOf(1) + 5, 47), 1, listed,
         "arcpack: a.arc: the directory ends at byte 30, inside an entry (entries are 21 bytes "
         "from byte 4); the extractor reads that entry whole\n"},
        // No more of the directory is read than the file holds.
        {"end past the file", MakeArchive(two, 0x7FFFFFFF, 4 + 3 * EntrySize - 1), 1, listed,
         "arcpack: a.arc: the directory ends at byte 2147483647, past the end of the archive "
         "(66 bytes)\n"},
        {"last entry past the file", MakeArchive(two, DirectoryOf(2) + 1, 47 + 4), 1, listed,
         "arcpack: a.arc: the directory ends at byte 47, inside an entry (entries are 21 bytes "
         "from byte 4); the extractor reads that entry whole\n"
         "arcpack: a.arc: the directory's last entry, read whole, ends past the end of the "
         "archive (51 bytes)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(List(c.Archive), c.Status);
        EXPECT_EQ(fake::State.Console, c.Console);
        EXPECT_EQ(fake::State.Errors, c.Errors);
    }
}

// An archive that shrinks while its directory is read is told in words of
// its own, after the entries that arrived whole; a failed read in the
// system's.
TEST_F(ListArchiveFake, ArchiveThatShrinksOrFailsWhileRead) {
    const std::vector<Entry> two = {{"A", 46, 1}, {"B", 46, 1}};
    struct Case {
        int Code;
        std::string Console;
        std::string Errors;
    };
    const Case cases[] = {
        {archive_host::ShortRead, "A @ 46, size 1\r\n",
         "arcpack: a.arc: the directory ends at byte 46, past the end of the archive, which "
         "shrank to 35 bytes while it was read\n"},
        {5, "", "arcpack: a.arc: fake failure\n"},
    };
    for (const Case& c : cases) {
        fake::Reset(MakeArchive(two, DirectoryOf(2), 47));
        // The directory's field, then one entry and a half.
        fake::State.ReadBudget = 4 + EntrySize + 10;
        fake::State.ReadCode = c.Code;
        EXPECT_EQ(ListArchive("a.arc"), 1);
        EXPECT_EQ(fake::State.Console, c.Console);
        EXPECT_EQ(fake::State.Errors, c.Errors);
    }
}

// More entries than one read of the directory fetches, each listed once,
// in order.
TEST_F(ListArchiveFake, LongDirectoriesListEveryEntryInOrder) {
    std::vector<Entry> entries;
    std::string expected;
    for (int i = 0; i < 1300; ++i) {
        // Appended, not "M" + number: GCC 12 warns of an overlap there.
        std::string name = "M";
        name += std::to_string(i);
        entries.push_back({name, 0, 0});
        expected += name + " @ 0, size 0\r\n";
    }
    EXPECT_EQ(List(MakeArchive(entries, DirectoryOf(entries.size()), 4 + 21 * 1300)), 0);
    EXPECT_EQ(fake::State.Console, expected);
    EXPECT_EQ(fake::State.Errors, "");
}

} // namespace
