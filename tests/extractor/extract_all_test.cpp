/*
 * Runs ExtractAll on small archives built in memory and compares the files, console text and error
 * text that the fake host collected. MakeArchive lays out a directory and recognizable data, Start
 * resets the fake around it, and the test then makes the call. Console text is buffered, so runs
 * that return are mostly followed by ConsoleFlush before it is compared. Runs that fail end the
 * process; they are death tests whose whole error stream has to equal the text that Ending puts
 * together.
 */
#include "console.h"
#include "extract_all.h"
#include "host.h"
#include "host_fake.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace archive_host;
using namespace extractor;

namespace {

using Bytes = std::vector<unsigned char>;

// The cases place their sizes around these two edges of the copy loop. They count on a Block of
// more than 300 bytes and a Buffer of more than three Blocks; otherwise a cut meant to fall inside
// a chunk would land elsewhere.
constexpr std::size_t Block = CopyBlockSize;
constexpr std::size_t Buffer = CopyBlocks * CopyBlockSize;

// Least significant byte first. The unsigned copy gives negative values defined bits to shift:
// -10240 is 0xFFFFD800 and goes out as 00 D8 FF FF.
void PutInt(Bytes& out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
    }
}

// One directory entry, its Offset counted from the archive's start. Nothing compares it with the
// archive's real length, so a case can declare data that is not there.
struct Member {
    std::string Name;
    std::int32_t Offset;
    std::int32_t Size;
};

// A directory of the members followed by data bytes up to length.
Bytes MakeArchive(const std::vector<Member>& members, std::size_t length) {
    Bytes out;
    // The archive opens with the offset where its directory ends. An entry takes 4 + 4 + 13 = 21
    // bytes, so data can start at 25 with one member and at 46 with two, the offsets used
    // throughout the cases.
    PutInt(out, static_cast<std::int32_t>(4 + 21 * members.size()));
    for (const Member& m : members) {
        PutInt(out, m.Offset);
        PutInt(out, m.Size);
        std::string name = m.Name;
        // Pads with zero bytes to the fixed width; a longer name would be cut to 13 characters.
        name.resize(13, '\0');
        out.insert(out.end(), name.begin(), name.end());
    }
    // The bytes follow from their position, so data copied from the wrong place shows. The product
    // alone repeats every 256 bytes; the second term breaks that: position 25 holds 175 and
    // position 281 holds 176. A length within the directory adds nothing and cuts nothing.
    while (out.size() < length) {
        out.push_back(static_cast<unsigned char>(out.size() * 7 + out.size() / 251));
    }
    return out;
}

std::string Line(const std::string& name, std::size_t offset, std::int64_t size) {
    return "Extracting " + name + " @ " + std::to_string(offset) + ", size " +
           std::to_string(size) + "...\r\n";
}

// A pattern that matches the text alone, in the simple syntax that
// GoogleTest has on Windows too.
std::string Exactly(const std::string& text) {
    std::string pattern = "^";
    for (const char c : text) {
        if (std::string(".^$|()[]{}*+?\\").find(c) != std::string::npos) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern + "$";
}

// What a death test's child shows on its error stream when it ends with the
// report: standard output, the cause line, then every file and its length.
std::string Ending(const std::string& stdoutText, int code, const char* location,
                   const std::string& about, const std::string& cause,
                   const std::string& files) {
    // Room for three digits and the terminating zero: code 5 is shown as 005.
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03d", code);
    const std::string text = stdoutText + "Runtime error " + digits + " at " + location +
                             ".\r\nextractor: " + about + ": " + cause + "\n" + files;
    return Exactly(text);
}

class ExtractAllFake : public ::testing::Test {
  protected:
    void Start(Bytes archive) {
        // Text left buffered by an earlier test goes out before the reset.
        ConsoleFlush();
        fake::Reset(std::move(archive));
        ConsoleStart();
    }
    // Expected data is taken from the fake because Start moved the archive there. The range has to
    // lie within the archive.
    Bytes Slice(std::size_t from, std::size_t count) const {
        const auto begin = fake::State.Archive.begin() + static_cast<std::ptrdiff_t>(from);
        return Bytes(begin, begin + static_cast<std::ptrdiff_t>(count));
    }
};

// The sizes sit at and beside the edges of a block and a buffer, so that no chunks, whole chunks
// and a rest all occur, in one buffer and in several. B follows A directly: a copy of A that takes
// too much, or leaves the position off, damages B or its own file.
TEST_F(ExtractAllFake, CopiesEveryMemberWholeWhateverItsSize) {
    const std::size_t sizes[] = {0,          1,      Block - 1,          Block,
                                 Block + 1,  Buffer, Buffer + Block + 5, 2 * Buffer + 7};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const auto length = static_cast<std::int32_t>(size);
        const auto after = static_cast<std::int32_t>(46 + size);
        Start(MakeArchive({{"A", 46, length}, {"B", after, 3}}, 49 + size));
        ExtractAll("a.arc");
        ConsoleFlush();
        EXPECT_EQ(fake::State.Files.at("A"), Slice(46, size));
        EXPECT_EQ(fake::State.Files.at("B"), Slice(46 + size, 3));
        EXPECT_EQ(fake::State.Console, Line("A", 46, length) + Line("B", 46 + size, 3));
        EXPECT_EQ(fake::State.Errors, "");
    }
}

TEST_F(ExtractAllFake, NoArgumentIsQuiet) {
    for (const char* argument : {static_cast<const char*>(nullptr), ""}) {
        Start(MakeArchive({{"A", 25, 1}}, 26));
        ExtractAll(argument);
        ConsoleFlush();
        EXPECT_EQ(fake::State.Console, "");
        EXPECT_TRUE(fake::State.Files.empty());
    }
}

TEST_F(ExtractAllFake, EmptyNameSendsDataAfterItsLine) {
    Start(MakeArchive({{"", 25, 3}}, 28));
    ExtractAll("a.arc");
    // There is no ConsoleFlush before this comparison, so the member's line must already have gone
    // out ahead of the data.
    EXPECT_EQ(fake::State.Console, Line("", 25, 3) + std::string(fake::State.Archive.begin() + 25,
                                                                 fake::State.Archive.end()));
}

// Arguments after the first are ignored with a note on standard error,
// only in a run that is not a quiet one; standard output stays as it was.
TEST_F(ExtractAllFake, IgnoredArgumentsAreNotedUnlessTheRunIsQuiet) {
    const std::string note = "extractor: only the first argument is used; a path with blanks "
                             "goes in quotes: extractor 'My Games/GAME.ARC'\n";
    for (const int count : {1, 2, 5}) {
        SCOPED_TRACE(count);
        Start(MakeArchive({{"A", 25, 1}}, 26));
        ExtractAll("a.arc", count);
        ConsoleFlush();
        EXPECT_EQ(fake::State.Console, Line("A", 25, 1));
        EXPECT_EQ(fake::State.Errors, count > 1 ? note : "");
        // Three first integers that leave no entry to extract: 4 ends the directory right after
        // itself, 0 and -1 end it before. The -1 is written as four 0xFF bytes.
        for (const std::int32_t end : {4, 0, -1}) {
            Bytes quiet = MakeArchive({{"A", 25, 1}}, 26);
            quiet[0] = static_cast<unsigned char>(end);
            quiet[1] = quiet[2] = quiet[3] = end < 0 ? 0xFF : 0;
            Start(quiet);
            ExtractAll("a.arc", count);
            ConsoleFlush();
            EXPECT_EQ(fake::State.Console + fake::State.Errors, "") << end;
            EXPECT_TRUE(fake::State.Files.empty());
        }
        Start(MakeArchive({{"A", 25, 1}}, 26));
        ExtractAll("", count);
        EXPECT_EQ(fake::State.Console + fake::State.Errors, "");
    }
    // A report is no quiet run: the note comes before its cause line (the
    // child shows standard output first, then standard error).
    Start(Bytes{4, 0});
    // Two bytes cannot hold the four-byte directory end, so this run fails at its first integer.
    EXPECT_EXIT(ExtractAll("a.arc", 2), ::testing::ExitedWithCode(100),
                Exactly("Runtime error 100 at 0001:0010.\r\n" + note +
                        "extractor: a.arc: unexpected end of the archive\n"));
}

struct ReadCase {
    const char* What;
    std::size_t Size;
    std::size_t Length;  // of the archive; the member's data starts at 25
    std::size_t Budget;  // bytes the archive delivers before a read fails
    int Code;            // the failure of that read
    std::size_t Kept;    // bytes the member is left with
    const char* Location;
    const char* Cause;
};

// A chunk that arrives in part is dropped: with 2 * Block + 100 bytes there, the member keeps 2 *
// Block. The location tells which read failed, 0001:0083 for whole chunks and 0001:00A6 for the
// rest after them. ReadBudget also pays for the directory, so head + Buffer lets exactly one
// buffer of member data through.
TEST_F(ExtractAllFake, ShortReadWritesTheWholeChunksThatArrived) {
    const std::size_t head = 25;
    const ReadCase cases[] = {
        {"cut in a chunk", 3 * Block, head + 2 * Block + 100, fake::Unlimited, 100, 2 * Block,
         "0001:0083", "unexpected end of the archive"},
        {"cut at a chunk's end", 3 * Block, head + 2 * Block, fake::Unlimited, 100, 2 * Block,
         "0001:0083", "unexpected end of the archive"},
        {"cut in the rest", 3 * Block + 5, head + 3 * Block + 2, fake::Unlimited, 100,
         3 * Block, "0001:00A6", "unexpected end of the archive"},
        {"cut before the data", Block - 1, head, fake::Unlimited, 100, 0, "0001:00A6",
         "unexpected end of the archive"},
        {"failed in a later buffer", Buffer + 3 * Block, head + Buffer + 3 * Block,
         head + Buffer + Block + 7, 162, Buffer + Block, "0001:0083", "fake failure"},
        {"failed after the last chunk", Buffer + 5, head + Buffer + 5, head + Buffer, 162,
         Buffer, "0001:00A6", "fake failure"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.What);
        const auto size = static_cast<std::int32_t>(c.Size);
        Start(MakeArchive({{"A", 25, size}}, c.Length));
        fake::State.ReadBudget = c.Budget;
        fake::State.ReadCode = c.Code;
        EXPECT_EXIT(ExtractAll("a.arc"), ::testing::ExitedWithCode(c.Code),
                    Ending(Line("A", 25, size), c.Code, c.Location, "A", c.Cause,
                           "file A " + std::to_string(c.Kept) + "\n"));
    }
}

// Budget counts the member's bytes and not its console line, which is expected even with a budget
// of 0. Kept needs a value where the medium refuses partial writes; Unlimited there stands for the
// same number as Budget.
struct WriteCase {
    const char* What;
    std::size_t Size;
    std::size_t Budget; // bytes the medium takes
    int Code;
    const char* Location;
    const char* Cause;
    bool WholeWritesOnly = false;
    std::size_t Kept = fake::Unlimited; // when not Budget
};

// Unlike a short read, a short write keeps a partial chunk: a budget of Block + 300 leaves Block +
// 300 bytes. With whole writes, Buffer + 3 * Block + 1 must leave Buffer + 3 * Block, which a
// single refused write of the second buffer would not give. Chunks fail at 0001:0095, the rest at
// 0001:00B4.
TEST_F(ExtractAllFake, FailedWriteLeavesWhatTheMediumTook) {
    const WriteCase cases[] = {
        {"in a chunk", 3 * Block, Block + 300, 101, "0001:0095", "the medium is full"},
        {"at the end of the chunks", 3 * Block + 5, 3 * Block, 101, "0001:00B4",
         "the medium is full"},
        {"in the rest", 3 * Block + 5, 3 * Block + 2, 101, "0001:00B4", "the medium is full"},
        {"in a later buffer", Buffer + Block, Buffer + 10, 162, "0001:0095", "fake failure"},
        {"at once", 5, 0, 101, "0001:00B4", "the medium is full"},
        // A medium that takes a write whole or not at all keeps the chunks
        // that fit.
        {"whole writes, in a chunk", 3 * Block + 5, 2 * Block + 300, 101, "0001:0095",
         "the medium is full", true, 2 * Block},
        {"whole writes, in the rest", Buffer + 5, Buffer + 2, 101, "0001:00B4",
         "the medium is full", true, Buffer},
        {"whole writes, in a later buffer", 2 * Buffer, Buffer + 3 * Block + 1, 101, "0001:0095",
         "the medium is full", true, Buffer + 3 * Block},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.What);
        const auto size = static_cast<std::int32_t>(c.Size);
        Start(MakeArchive({{"A", 25, size}}, 25 + c.Size));
        fake::State.WriteBudget = c.Budget;
        fake::State.WriteCode = c.Code;
        fake::State.WholeWritesOnly = c.WholeWritesOnly;
        const std::size_t kept = c.Kept == fake::Unlimited ? c.Budget : c.Kept;
        EXPECT_EXIT(ExtractAll("a.arc"), ::testing::ExitedWithCode(c.Code),
                    Ending(Line("A", 25, size), c.Code, c.Location, "A", c.Cause,
                           "file A " + std::to_string(kept) + "\n"));
    }
}

TEST_F(ExtractAllFake, CauseLineNamesWhatFailed) {
    struct Case {
        const char* What;
        Bytes Archive;
        std::string Stdout;
        int Code;
        const char* Location;
        const char* About;
        const char* Cause;
        const char* Files;
    };
    // The expected text also fixes the order of steps. A name that leaves the directory fails
    // before its line is printed and makes no file, whereas a negative size fails after both,
    // leaving an empty N. For the empty name, 2 of 5 bytes are present and none of them reaches
    // standard output.
    const std::vector<Case> cases = {
        {"no directory end", Bytes{4, 0}, "", 100, "0001:0010", "a.arc",
         "unexpected end of the archive", ""},
        {"directory cut short after a member",
         [] {
             // Both members share the byte at 46. The directory end is raised to 4 + 3 * 21 = 67
             // in an archive of 47 bytes, so the third entry, due at 46, runs out after two
             // members were extracted.
             Bytes arc = MakeArchive({{"A", 46, 1}, {"B", 46, 1}}, 47);
             arc[0] = 4 + 3 * 21;
             return arc;
         }(),
         Line("A", 46, 1) + Line("B", 46, 1), 100, "0001:0031", "a.arc",
         "unexpected end of the archive", "file A 1\nfile B 1\n"},
        {"empty name", MakeArchive({{"", 25, 5}}, 27), Line("", 25, 5), 100, "0001:00A6",
         "standard output", "unexpected end of the archive", ""},
        {"name leaving the directory", MakeArchive({{"A", 46, 1}, {"../B", 46, 1}}, 47),
         Line("A", 46, 1), 5, "0001:0058", "../B", "leaves the current directory",
         "file A 1\n"},
        {"negative size", MakeArchive({{"N", 25, -10240}}, 100), Line("N", 25, -10240), 100,
         "0001:00A6", "N", "has a negative size", "file N 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Start(c.Archive);
        EXPECT_EXIT(ExtractAll("a.arc"), ::testing::ExitedWithCode(c.Code),
                    Ending(c.Stdout, c.Code, c.Location, c.About, c.Cause, c.Files));
    }
}

// The path has 306 characters and must appear uncut in the cause line.
TEST_F(ExtractAllFake, CauseLineHoldsAPathLongerThanItsBufferWhole) {
    const std::string path = std::string(300, 'p') + "/a.arc";
    Start(Bytes{4, 0});
    EXPECT_EXIT(ExtractAll(path.c_str()), ::testing::ExitedWithCode(100),
                Ending("", 100, "0001:0010", path, "unexpected end of the archive", ""));
}

} // namespace
