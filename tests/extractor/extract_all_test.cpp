#include "console.h"
#include "extract_all.h"
#include "fake_file_layer.h"
#include "file_layer.h"
#include "open_archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

void PutInt(Bytes& out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
    }
}

struct Member {
    std::string Name;
    std::int32_t Offset;
    std::int32_t Size;
};

// A directory of the members followed by data bytes 0, 1, 2... up to length.
Bytes MakeArchive(const std::vector<Member>& members, std::size_t length) {
    Bytes out;
    PutInt(out, static_cast<std::int32_t>(4 + 21 * members.size()));
    for (const Member& m : members) {
        PutInt(out, m.Offset);
        PutInt(out, m.Size);
        std::string name = m.Name;
        name.resize(13, '\0');
        out.insert(out.end(), name.begin(), name.end());
    }
    while (out.size() < length) {
        out.push_back(static_cast<unsigned char>(out.size() * 7));
    }
    return out;
}

class ExtractAllFake : public ::testing::Test {
  protected:
    void Start(Bytes archive) {
        // Text left buffered by an earlier test goes out before the reset.
        ConsoleFlush();
        fake::Reset(std::move(archive));
        ConsoleStart();
        ASSERT_TRUE(OpenArchive("a.arc"));
    }
};

TEST_F(ExtractAllFake, CopiesInFullChunksThenTheRest) {
    const std::int32_t size = 2 * 10240 + 5;
    Start(MakeArchive({{"A", 25, size}, {"B", 25, 10240}}, 25 + size));
    ExtractAll();
    EXPECT_EQ(fake::State.Reads, (std::vector<std::size_t>{4, 21, 10240, 10240, 5, 21, 10240, 0}));
    EXPECT_EQ(fake::State.Writes, (std::vector<std::size_t>{10240, 10240, 5, 10240, 0}));
    const Bytes& archive = fake::State.Archive;
    EXPECT_EQ(fake::State.Files.at("A"), Bytes(archive.begin() + 25, archive.end()));
    EXPECT_EQ(fake::State.Files.at("B"), Bytes(archive.begin() + 25, archive.begin() + 25 + 10240));
    ConsoleFlush();
    EXPECT_EQ(fake::State.Console,
              "Extracting A @ 25, size 20485...\r\nExtracting B @ 25, size 10240...\r\n");
}

TEST_F(ExtractAllFake, EmptyNameSendsDataAfterItsLine) {
    Start(MakeArchive({{"", 25, 3}}, 28));
    ExtractAll();
    EXPECT_EQ(fake::State.Console,
              std::string("Extracting  @ 25, size 3...\r\n") +
                  std::string(fake::State.Archive.begin() + 25, fake::State.Archive.end()));
}

TEST_F(ExtractAllFake, ShortWriteKeepsEarlierChunksAndReports) {
    Start(MakeArchive({{"A", 25, 3 * 10240}}, 25 + 3 * 10240));
    fake::State.FailingWrite = 1;
    EXPECT_EXIT(ExtractAll(), ::testing::ExitedWithCode(101),
                "^Extracting A @ 25, size 30720\\.\\.\\.\r\nRuntime error 101 at 0001:0095\\.\r\n"
                "file A 10240\n$");
}

TEST_F(ExtractAllFake, NegativeSizeFailsItsReadEvenWhenAMultipleOfTheBlock) {
    Start(MakeArchive({{"A", 25, -10240}}, 100));
    EXPECT_EXIT(ExtractAll(), ::testing::ExitedWithCode(100),
                "Runtime error 100 at 0001:00A6\\.\r\nfile A 0\n$");
}

constexpr std::size_t Block = 10240;
constexpr std::size_t Piece = 128 * Block;
constexpr std::size_t Unlimited = static_cast<std::size_t>(-1);

struct KernelCase {
    const char* What;
    std::size_t Size;
    std::size_t Budget; // bytes the in-kernel copy moves before it stops
    std::vector<std::size_t> Copies;
    std::vector<std::size_t> Reads;
};

TEST_F(ExtractAllFake, InKernelCopyLeavesTheChunkLoopAtAWholeChunk) {
    const std::vector<KernelCase> cases = {
        {"whole, in pieces", Piece + Block + 5, Unlimited, {Piece, Block + 5}, {4, 21}},
        {"stopped mid-chunk",
         4 * Block + 5,
         2 * Block + 300,
         {4 * Block + 5},
         {4, 21, Block, Block, 5}},
        {"stopped after a piece",
         Piece + 3 * Block,
         Piece,
         {Piece, 3 * Block},
         {4, 21, Block, Block, Block, 0}},
        {"refused", 2 * Block + 5, 0, {2 * Block + 5}, {4, 21, Block, Block, 5}},
        {"one chunk", Block, Unlimited, {Block}, {4, 21}},
        {"shorter than a chunk", Block - 1, Unlimited, {}, {4, 21, Block - 1}},
        {"empty", 0, Unlimited, {}, {4, 21, 0}},
    };
    for (const KernelCase& c : cases) {
        SCOPED_TRACE(c.What);
        const auto size = static_cast<std::int32_t>(c.Size);
        Start(MakeArchive({{"A", 25, size}}, 25 + c.Size));
        fake::State.KernelCopy = true;
        fake::State.KernelCopyBudget = c.Budget;
        ExtractAll();
        EXPECT_EQ(fake::State.KernelCopies, c.Copies);
        EXPECT_EQ(fake::State.Reads, c.Reads);
        const Bytes& archive = fake::State.Archive;
        EXPECT_EQ(fake::State.Files.at("A"), Bytes(archive.begin() + 25, archive.end()));
    }
}

TEST_F(ExtractAllFake, InKernelCopyLeavesCutShortMembersAndStandardOutputToTheLoop) {
    Start(MakeArchive({{"", 46, 3}, {"A", 46, 3 * 10240}}, 46 + 2 * 10240 + 100));
    fake::State.KernelCopy = true;
    const std::string data(fake::State.Archive.begin() + 46, fake::State.Archive.begin() + 49);
    EXPECT_EXIT(
        ExtractAll(), ::testing::ExitedWithCode(100),
        "^Extracting  @ 46, size 3\\.\\.\\.\r\n" + data +
            "Extracting A @ 46, size 30720\\.\\.\\.\r\nRuntime error 100 at 0001:0083\\.\r\n"
            "file A 20480\n$");
}

TEST_F(ExtractAllFake, ChunkLoopMeetsTheFailureThatStoppedTheInKernelCopy) {
    Start(MakeArchive({{"A", 25, 4 * 10240 + 5}}, 25 + 4 * 10240 + 5));
    fake::State.KernelCopy = true;
    fake::State.KernelCopyBudget = 2 * 10240 + 300;
    fake::State.FailingWrite = 0;
    EXPECT_EXIT(ExtractAll(), ::testing::ExitedWithCode(101),
                "Runtime error 101 at 0001:0095\\.\r\nkernel copy 40965\nfile A 20480\n$");
}

TEST_F(ExtractAllFake, InterruptInTheInKernelCopyIsTakenWithTheMemberAtAWholeChunk) {
    struct Case {
        const char* What;
        std::size_t Size;
        std::size_t Budget;
        const char* Left; // the child's copies and files at its end
    };
    const std::vector<Case> cases = {
        {"stopped mid-chunk", 4 * Block + 5, 2 * Block + 300, "kernel copy 40965\nfile A 20480"},
        {"after a whole piece, nothing more copied", Piece + Block + 5, Unlimited,
         "kernel copy 1310720\nkernel copy 10245\nfile A 1310720"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const auto size = static_cast<std::int32_t>(c.Size);
        Start(MakeArchive({{"A", 25, size}}, 25 + c.Size));
        HostStart(ConsoleFlushFromInterrupt);
        fake::State.KernelCopy = true;
        fake::State.KernelCopyBudget = c.Budget;
        fake::State.InterruptInKernelCopy = true;
        EXPECT_EXIT(ExtractAll(), ::testing::ExitedWithCode(255),
                    "^Extracting A @ 25, size " + std::to_string(size) + "\\.\\.\\.\r\n" + c.Left +
                        "\n$");
    }
}

} // namespace
