// ConvertMatches and ConvertFile against the in-memory host.

#include "argument_note.h"
#include "console.h"
#include "convert_file.h"
#include "convert_matches.h"
#include "decoder.h"
#include "fatal.h"
#include "host_fake.h"
#include "qvs_fixture.h"
#include "sound_header.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace qvs;

using namespace sound_host;
using namespace tambrix;

namespace {

// Builds the expected output file: a 44-byte header, then the samples little-endian. The size
// after RIFF leaves out the first 8 bytes, so 32 sample bytes give 32 + 36 = 68. Nothing ties
// pcmBytes to pcm, so the caller must pass twice the number of samples.
std::vector<std::uint8_t> WaveBytes(std::uint32_t pcmBytes, const std::vector<std::int16_t>& pcm) {
    std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F'};
    Put32(out, pcmBytes + 36);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 2);
    Put32(out, 44100);
    Put32(out, 176400);
    Put16(out, 4);
    Put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, pcmBytes);
    for (std::int16_t s : pcm) {
        Put16(out, static_cast<std::uint16_t>(s));
    }
    return out;
}

// Eight stereo pairs, (101, -101) up to (108, -108): 16 samples or 32 bytes, what ExampleGroup
// decodes to when the predictors start at 100 and -100.
std::vector<std::int16_t> ExampleSamples() {
    std::vector<std::int16_t> pcm;
    for (std::int16_t k = 1; k <= 8; ++k) {
        pcm.push_back(static_cast<std::int16_t>(100 + k));
        pcm.push_back(static_cast<std::int16_t>(-100 - k));
    }
    return pcm;
}

// The fake host is shared by all tests, so its state is cleared before each one; a test that needs
// a fresh host half way calls ResetFake again itself.
class ConvertTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetFake(); }

    // Flushes before it reads the console, as text may still sit in the buffer. The two checks
    // make every test that comes through here, failing conversions included, also one for files
    // left open and memory not given back. The text returned has gathered since the last reset or
    // clear, so a second run must clear it first.
    std::string Run(const std::string& mask) {
        ConsoleStart();
        ConvertMatches(mask);
        ConsoleFlush();
        EXPECT_EQ(Fake().OpenFiles, 0);
        EXPECT_EQ(Fake().MemoryInUse, 0u);
        return Fake().Console;
    }

    // Looks up with count, since indexing the map would itself create the entry.
    bool Exists(const std::string& path) { return Fake().Files.count(path) == 1; }
};

TEST_F(ConvertTest, ConvertsTheWorkedExample) {
    AddFile("a.qvs", MakeValidQvs(ExampleGroup, 100, -100));
    EXPECT_EQ(Run("a.qvs"), "a.qvs\r\n");
    EXPECT_EQ(Fake().Files["a.qvs.wav"].Bytes, WaveBytes(32, ExampleSamples()));
}

// A name without an extension also shows that .wav is appended to the whole name.
TEST_F(ConvertTest, EmptyDataGivesBareHeader) {
    AddFile("track", MakeValidQvs({}));
    EXPECT_EQ(Run("track"), "track\r\n");
    EXPECT_EQ(Fake().Files["track.wav"].Bytes, WaveBytes(0, {}));
}

// Byte order puts '.' (0x2E) before 'A' (0x41) before 'b' (0x62). The data of c.qvs is valid, so
// its message can come from the failed open alone, and the directory is passed over without a line
// although its name matches.
TEST_F(ConvertTest, MixedBatchInByteOrderWithCaseFreeMatching) {
    AddFile("b.qvs", {1, 2, 3});
    AddFile("A.QVS", MakeValidQvs(ExampleGroup, 100, -100));
    AddFile("c.qvs", MakeValidQvs({}));
    Fake().Files["c.qvs"].FailOpen = true;
    AddFile(".hidden.qvs", MakeValidQvs({}));
    AddFile("other.txt", MakeValidQvs({}));
    AddDirectory("dir.qvs");
    EXPECT_EQ(Run("*.qvs"), ".hidden.qvs\r\nA.QVS\r\nb.qvs\r\n  not a valid QVS file\r\nc.qvs\r\n"
                            "  not accessible\r\n");
    EXPECT_TRUE(Exists("A.QVS.wav"));
    EXPECT_TRUE(Exists(".hidden.qvs.wav"));
    EXPECT_FALSE(Exists("b.qvs.wav"));
    EXPECT_FALSE(Exists("c.qvs.wav"));
}

// The x.qvs outside sub is invalid on purpose: if the prefix were lost on opening, that file would
// be read and reported as not valid.
TEST_F(ConvertTest, DirectoryPrefixIsPrintedAndOpened) {
    AddDirectory("sub");
    AddFile("sub/x.qvs", MakeValidQvs({}));
    AddFile("x.qvs", {0});
    EXPECT_EQ(Run("sub/?.qvs"), "sub/x.qvs\r\n");
    EXPECT_TRUE(Exists("sub/x.qvs.wav"));
}

// In turn: a mask that fits nothing, a directory's own name, a missing directory, an empty
// directory and an empty mask. Each is quoted back as it was given.
TEST_F(ConvertTest, NoMatchesInEachForm) {
    AddDirectory("sub");
    AddFile("a.qvs", {});
    for (const char* mask : {"*.none", "sub", "missing/*", "sub/*", ""}) {
        Fake().Console.clear();
        EXPECT_EQ(Run(mask), std::string("No matches for \"") + mask + "\"\r\n") << mask;
    }
}

// The header can be read and the data cannot; no output may remain for that file, and the batch
// goes on to the next.
TEST_F(ConvertTest, ReadFailureLeavesNoOutput) {
    AddFile("a.qvs", MakeValidQvs(ExampleGroup));
    Fake().Files["a.qvs"].FailDataRead = true;
    AddFile("b.qvs", MakeValidQvs(ExampleGroup));
    EXPECT_EQ(Run("*.qvs"), "a.qvs\r\n  read error\r\nb.qvs\r\n");
    EXPECT_FALSE(Exists("a.qvs.wav"));
    EXPECT_TRUE(Exists("b.qvs.wav"));
}

// First the output cannot be created, because a directory has its name; then it is created but
// cannot be written, and the file stays. The log keeps both streams in one sequence, which is what
// lets the test check their order.
TEST_F(ConvertTest, CreateFailureAndWriteFailure) {
    AddFile("a.qvs", MakeValidQvs(ExampleGroup));
    AddDirectory("a.qvs.wav");
    AddFile("b.qvs", MakeValidQvs(ExampleGroup));
    EXPECT_EQ(Run("*.qvs"), "a.qvs\r\n  write error\r\nb.qvs\r\n");
    EXPECT_TRUE(Fake().Files["a.qvs.wav"].IsDirectory);
    // The cause on standard error, after the console's lines before it.
    EXPECT_EQ(Fake().Log, "out:a.qvs\r\n  write error\r\nerr:tambrix: a.qvs.wav: " +
                              std::string(std::strerror(EISDIR)) + "\nout:b.qvs\r\n");

    ResetFake();
    AddFile("a.qvs", MakeValidQvs(ExampleGroup));
    Fake().FailWrites = true;
    EXPECT_EQ(Run("a.qvs"), "a.qvs\r\n  write error\r\n");
    EXPECT_TRUE(Exists("a.qvs.wav"));
    EXPECT_EQ(Fake().Log, "out:a.qvs\r\n  write error\r\nerr:tambrix: a.qvs.wav: " +
                              std::string(std::strerror(ENOSPC)) + "\n");
}

// The suggested mask keeps the directory and the extension and puts * for the name; a name that
// already holds a wildcard is kept. Without an extension, or with just a leading dot, it is a bare
// *. In the POSIX form a quote inside the name closes the string, adds an escaped quote and opens
// it again.
TEST(ArgumentNoteTest, MaskToQuoteInEachShell) {
    struct Case {
        const char* First;
        const char* Posix;
        const char* Cmd;
    };
    const Case cases[] = {
        {"a.qvs", "'*.qvs'", "\"*.qvs\""},
        {"sounds/B.QVS", "'sounds/*.QVS'", "\"sounds/*.QVS\""},
        {"my sounds/*.qvs", "'my sounds/*.qvs'", "\"my sounds/*.qvs\""},
        {"it's?.qvs", "'it'\\''s?.qvs'", "\"it's?.qvs\""},
        {"track", "'*'", "\"*\""},
        {".hidden", "'*'", "\"*\""},
        {"", "'*'", "\"*\""},
    };
    const std::string note = "only the first argument is used; quote the mask: tambrix ";
    for (const Case& c : cases) {
        EXPECT_EQ(ArgumentNote(c.First, ShellQuoting::Posix), note + c.Posix) << c.First;
        EXPECT_EQ(ArgumentNote(c.First, ShellQuoting::Cmd), note + c.Cmd) << c.First;
    }
}

// The old file's 500 bytes are more than the 44 of the new one, so a tail left behind would show
// in the comparison.
TEST_F(ConvertTest, ExistingOutputIsReplaced) {
    AddFile("a.qvs", MakeValidQvs({}));
    AddFile("a.qvs.wav", std::vector<std::uint8_t>(500, 0xee));
    Run("a.qvs");
    EXPECT_EQ(Fake().Files["a.qvs.wav"].Bytes, WaveBytes(0, {}));
}

// The second mask also matches the first run's output, which has to be turned down by its content,
// as its name is not what decides.
TEST_F(ConvertTest, WaveWrittenEarlierIsNotValid) {
    AddFile("a.qvs", MakeValidQvs(ExampleGroup));
    Run("a.qvs");
    Fake().Console.clear();
    EXPECT_EQ(Run("*"), "a.qvs\r\na.qvs.wav\r\n  not a valid QVS file\r\n");
}

// The sizes keep the usual ratio, -32 being 4 * -8, so a check of the ratio alone would let them
// through.
TEST_F(ConvertTest, NegativeSizesAreNotValid) {
    QvsFields f;
    f.DataBytes = -8;
    f.PcmBytes = -32;
    AddFile("a.qvs", MakeQvs(f, ExampleGroup));
    AddFile("b.qvs", MakeValidQvs({}));
    EXPECT_EQ(Run("*"), "a.qvs\r\n  not a valid QVS file\r\nb.qvs\r\n");
}

// Either buffer of the first file would fit the limit alone, so the failure comes with one of them
// already held; Run's memory check then shows that it was released.
TEST_F(ConvertTest, NotEnoughMemorySkipsTheFile) {
    AddFile("a.qvs", MakeValidQvs(std::vector<std::uint8_t>(64, 0x42)));
    AddFile("b.qvs", MakeValidQvs(ExampleGroup));
    // Room for neither of a's buffers together (64 + 256); b needs 8 + 32.
    Fake().MemoryLimit = 300;
    EXPECT_EQ(Run("*"), "a.qvs\r\n  not enough memory\r\nb.qvs\r\n");
    EXPECT_FALSE(Exists("a.qvs.wav"));
    EXPECT_TRUE(Exists("b.qvs.wav"));
}

// Data of several slices that ends in an incomplete group, from a start state
// away from zero.
std::vector<std::uint8_t> SlicedQvs(std::vector<std::int16_t>& pcm) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(9);
    // A slice takes SliceSampleBytes / 4 bytes of data, as each data byte becomes two 16-bit
    // samples. This makes three full slices and 1005 bytes more: 125 groups of 8 and 5 bytes over.
    std::vector<std::uint8_t> data(3 * SliceSampleBytes / 4 + 1000 + 5);
    for (auto& b : data) {
        b = static_cast<std::uint8_t>(random());
    }
    QvsFields f;
    f.DataBytes = static_cast<std::int32_t>(data.size());
    f.PcmBytes = 4 * f.DataBytes;
    f.LeftPredictor = 1234;
    f.LeftStepIndex = 40;
    f.RightPredictor = -4321;
    f.RightStepIndex = 95;
    std::vector<std::uint8_t> file = MakeQvs(f, data);
    // The reference is decoded in one call from the same start state, so decoder state lost
    // between the conversion's slices would show as different samples.
    SoundHeader header{};
    header.DataBytes = f.DataBytes;
    header.PcmBytes = f.PcmBytes;
    header.LeftPredictor = f.LeftPredictor;
    header.LeftStepIndex = f.LeftStepIndex;
    header.RightPredictor = f.RightPredictor;
    header.RightStepIndex = f.RightStepIndex;
    pcm.assign(2 * data.size(), 0);
    DecodeStream(data.data(), pcm.data(), header);
    return file;
}

// The samples go out a slice at a time, the header with the first, and the
// conversion needs room for the data and one slice, not for all samples.
TEST_F(ConvertTest, SamplesGoOutInSlicesWithinTheDataAndOneSlice) {
    std::vector<std::int16_t> pcm;
    std::vector<std::uint8_t> file = SlicedQvs(pcm);
    // The 24 bytes taken off are the QVS header.
    const std::uint64_t dataBytes = file.size() - 24;
    AddFile("a.qvs", file);
    Fake().MemoryLimit = dataBytes + SliceSampleBytes;
    EXPECT_EQ(Run("a.qvs"), "a.qvs\r\n");
    EXPECT_EQ(Fake().Files["a.qvs.wav"].Bytes,
              WaveBytes(static_cast<std::uint32_t>(4 * dataBytes), pcm));
    // The last write is what remains after three slices, 4 * 1005 = 4020 bytes.
    EXPECT_EQ(Fake().WriteSizes,
              (std::vector<std::uint64_t>{44 + SliceSampleBytes, SliceSampleBytes, SliceSampleBytes,
                                          4 * dataBytes - 3 * SliceSampleBytes}));

    // One byte less than the exact need must fail, and before an output file exists.
    ResetFake();
    AddFile("a.qvs", file);
    Fake().MemoryLimit = dataBytes + SliceSampleBytes - 1;
    EXPECT_EQ(Run("a.qvs"), "a.qvs\r\n  not enough memory\r\n");
    EXPECT_FALSE(Exists("a.qvs.wav"));
}

// A write that fails part way is reported once; what was written stays, and
// the slices after it are neither decoded nor written.
TEST_F(ConvertTest, WriteFailingInALaterSliceStopsTheOutput) {
    std::vector<std::int16_t> pcm;
    std::vector<std::uint8_t> file = SlicedQvs(pcm);
    const std::uint64_t dataBytes = file.size() - 24;
    const std::vector<std::uint8_t> whole =
        WaveBytes(static_cast<std::uint32_t>(4 * dataBytes), pcm);
    // The first room ends inside the WAVE header, the second 1000 bytes into the second slice. The
    // failing write is counted too, hence one and two writes, and the file must hold exactly the
    // bytes that fitted.
    for (std::uint64_t room : {std::uint64_t{20}, 44 + SliceSampleBytes + 1000}) {
        ResetFake();
        AddFile("a.qvs", file);
        Fake().WriteRoom = room;
        EXPECT_EQ(Run("a.qvs"), "a.qvs\r\n  write error\r\n") << room;
        EXPECT_EQ(Fake().Log, "out:a.qvs\r\n  write error\r\nerr:tambrix: a.qvs.wav: " +
                                  std::string(std::strerror(ENOSPC)) + "\n")
            << room;
        EXPECT_EQ(Fake().Files["a.qvs.wav"].Bytes,
                  std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(room)))
            << room;
        EXPECT_EQ(Fake().WriteSizes.size(), room < 44 + SliceSampleBytes ? 1u : 2u) << room;
    }
}

// The 300 files give 10200 bytes: two full buffers of 4096 and 2008 left for the final flush. On a
// terminal each line goes out by itself, "a\r\n" being the 3 bytes.
TEST_F(ConvertTest, ConsoleBuffersUnlessTerminal) {
    for (int i = 0; i < 300; ++i) {
        AddFile("file" + std::to_string(1000 + i), {});
    }
    std::string out = Run("file*");
    // Each file: its name line (10 bytes) and "  not a valid QVS file" (24).
    EXPECT_EQ(out.size(), 300u * (10 + 24));
    ASSERT_EQ(Fake().ConsoleWrites.size(), 3u);
    EXPECT_EQ(Fake().ConsoleWrites[0], 4096u);
    EXPECT_EQ(Fake().ConsoleWrites[1], 4096u);

    ResetFake();
    Fake().Terminal = true;
    AddFile("a", {});
    AddFile("b", {});
    Run("?");
    EXPECT_EQ(Fake().ConsoleWrites, (std::vector<std::size_t>{3, 24, 3, 24}));
}

// The run ends the process, so it happens in a child whose standard error is matched. The name
// line must come first, though it was still buffered when the close failed.
TEST_F(ConvertTest, FailedCloseReportsAfterBufferedText) {
    AddFile("a.qvs", MakeValidQvs({}));
    Fake().FailClose = true;
    EXPECT_EXIT(Run("a.qvs"), ::testing::ExitedWithCode(1),
                "^out:a\\.qvs\r\nerr:tambrix: input/output error 5 \\(.+\\) at 0x\\w+ in "
                "/fake/tambrix\n$");
}

// The pattern is anchored at err:, so no console text may be logged ahead of the report.
TEST_F(ConvertTest, FailedConsoleWriteEndsTheRun) {
    AddFile("a.qvs", MakeValidQvs({}));
    Fake().FailConsole = true;
    EXPECT_EXIT(Run("a.qvs"), ::testing::ExitedWithCode(1),
                "^err:tambrix: input/output error 28 \\(No space left on device\\) at 0x");
}

// Gives the formatter one byte less than the buffer holds; the '#' in that last byte shows whether
// it wrote too far. The text is taken by the returned length, so no terminating zero is relied on.
std::string Report(std::size_t room, FailureKind kind, int code, const char* errorText,
                   std::uintptr_t address, const char* programFile) {
    std::vector<char> out(room + 1, '#');
    const std::size_t length =
        FormatFailureReport(out.data(), room, kind, code, errorText,
                            reinterpret_cast<const void*>(address), programFile);
    EXPECT_LE(length, room);
    EXPECT_EQ(out[room], '#') << "written past its room";
    return std::string(out.data(), length);
}

// The edges are the lowest int, which has no positive counterpart, address 0, which still prints
// one digit, and the highest address, with two hex digits for each byte.
TEST(FormatFailureReport, NamesKindCodeAddressAndProgram) {
    EXPECT_EQ(
        Report(256, FailureKind::InputOutput, 5, "Input/output error", 0x4a2f, "/bin/tambrix"),
        "tambrix: input/output error 5 (Input/output error) at 0x4a2f in /bin/tambrix\n");
    EXPECT_EQ(Report(256, FailureKind::OutOfMemory, 0, "", 0x4a2f, "tambrix"),
              "tambrix: not enough memory at 0x4a2f in tambrix\n");
    EXPECT_EQ(Report(256, FailureKind::InputOutput, -2147483647 - 1, "x", 0, "t"),
              "tambrix: input/output error -2147483648 (x) at 0x0 in t\n");
    EXPECT_EQ(Report(256, FailureKind::OutOfMemory, 0, "", UINTPTR_MAX, "t"),
              "tambrix: not enough memory at 0x" + std::string(2 * sizeof(std::uintptr_t), 'f') +
                  " in t\n");
}

// The line feed counts towards the room: 12 bytes hold 11 characters of text and the line feed,
// one byte holds the line feed alone, and with no room nothing is written.
TEST(FormatFailureReport, ALongLineIsCutBeforeItsLineFeed) {
    const std::string program(300, 'p');
    const std::string whole = "tambrix: not enough memory at 0x1 in " + program + "\n";
    EXPECT_EQ(Report(whole.size(), FailureKind::OutOfMemory, 0, "", 1, program.c_str()), whole);
    EXPECT_EQ(Report(whole.size() - 1, FailureKind::OutOfMemory, 0, "", 1, program.c_str()),
              whole.substr(0, whole.size() - 2) + "\n");
    EXPECT_EQ(Report(12, FailureKind::OutOfMemory, 0, "", 1, "t"), "tambrix: no\n");
    EXPECT_EQ(Report(1, FailureKind::OutOfMemory, 0, "", 1, "t"), "\n");
    EXPECT_EQ(Report(0, FailureKind::OutOfMemory, 0, "", 1, "t"), "");
}

} // namespace
