/*
 * Checks which sound headers are accepted, first by their sizes alone and then read through the
 * fake host's files. ReadSoundHeaderTest resets the fake before each test, and its Read helper
 * adds a file, opens it, reads the header and closes it. A file too short for its header or its
 * declared data gives false, while an input/output error ends the process and so needs a death
 * test.
 */
#include "host_fake.h"
#include "qvs_fixture.h"
#include "read_sound_header.h"

#include <gtest/gtest.h>

using namespace qvs;

using namespace sound_host;
using namespace tambrix;

namespace {

SoundHeader Sizes(std::int32_t dataBytes, std::int32_t pcmBytes) {
    SoundHeader header{};
    header.DataBytes = dataBytes;
    header.PcmBytes = pcmBytes;
    return header;
}

struct HeaderCase {
    const char* Name;
    std::int32_t DataBytes;
    std::int32_t PcmBytes;
    std::int64_t FileLength;
    bool Valid;
};

// A valid file has at least 24 + DataBytes bytes, and PcmBytes is exactly 4 * DataBytes. The
// largest DataBytes is 0x1fffffff, whose product 0x7ffffffc still fits a signed 32-bit integer.
// The wrapping rows need wider arithmetic: 4 * 0x7ffffff0 is 0x1ffffffc0, which cut to 32 bits
// reads as -64 and would seem to match.
TEST(IsValidSoundHeader, TableOfSizes) {
    const HeaderCase cases[] = {
        {"empty data", 0, 0, 24, true},
        {"exact length", 8, 32, 32, true},
        {"trailing bytes are ignored", 8, 32, 1000, true},
        {"one byte short", 8, 32, 31, false},
        {"pcm not four times data", 8, 33, 32, false},
        {"pcm zero with data", 8, 0, 32, false},
        {"largest valid sizes", 0x1fffffff, 0x7ffffffc, 0x1fffffffLL + 24, true},
        {"sum near 2^31 does not wrap", 0x7ffffff0, -64, 100, false},
        {"sum near 2^31 with long file, product only equal mod 2^32", 0x7ffffff0, -64,
         0x7ffffff0LL + 24, false},
        {"product equal only modulo 2^32", 0x40000000, 0, 0x40000000LL + 24, false},
        {"negative data with matching pcm", -8, -32, 24, false},
        {"most negative data", INT32_MIN, 0, 24, false},
        {"file over 2 GiB measured in full", 0x1fffffff, 0x7ffffffc, 0x100000000LL, true},
    };
    for (const HeaderCase& c : cases) {
        EXPECT_EQ(IsValidSoundHeader(Sizes(c.DataBytes, c.PcmBytes), c.FileLength), c.Valid)
            << c.Name;
    }
}

class ReadSoundHeaderTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetFake(); }

    bool Read(const std::vector<std::uint8_t>& bytes, SoundHeader& header) {
        AddFile("f", bytes);
        HostFile file;
        EXPECT_TRUE(HostOpenRead(file, "f"));
        bool valid = ReadSoundHeader(file, header);
        HostClose(file);
        return valid;
    }
};

// The negative predictor checks the sign, and the step index 200 must come back as stored: reading
// does not limit it to the table, DecodeStream does that when it starts.
TEST_F(ReadSoundHeaderTest, TakesFieldsLittleEndian) {
    QvsFields f;
    f.DataBytes = 8;
    f.PcmBytes = 32;
    f.LeftPredictor = -300;
    f.LeftStepIndex = 40;
    f.RightPredictor = 12345;
    f.RightStepIndex = 200;
    SoundHeader header{};
    ASSERT_TRUE(Read(MakeQvs(f, ExampleGroup), header));
    EXPECT_EQ(header.DataBytes, 8);
    EXPECT_EQ(header.PcmBytes, 32);
    EXPECT_EQ(header.LeftPredictor, -300);
    EXPECT_EQ(header.LeftStepIndex, 40);
    EXPECT_EQ(header.RightPredictor, 12345);
    EXPECT_EQ(header.RightStepIndex, 200);
}

TEST_F(ReadSoundHeaderTest, ShortFilesAreNotValid) {
    std::vector<std::uint8_t> full = MakeValidQvs({});
    for (std::size_t length : {0u, 1u, 23u}) {
        SoundHeader header{};
        EXPECT_FALSE(Read({full.begin(), full.begin() + static_cast<long>(length)}, header))
            << length;
    }
}

// The header itself stays whole, so it is the comparison with the file's length that must refuse
// this.
TEST_F(ReadSoundHeaderTest, DataShorterThanDeclaredIsNotValid) {
    std::vector<std::uint8_t> bytes = MakeValidQvs(ExampleGroup);
    bytes.pop_back();
    SoundHeader header{};
    EXPECT_FALSE(Read(bytes, header));
}

// Only a short header is "not valid"; a failing file system ends the run.
TEST_F(ReadSoundHeaderTest, FailedReadOrLengthEndsTheRun) {
    for (bool failRead : {true, false}) {
        AddFile("f", MakeValidQvs({}));
        Fake().Files["f"].FailRead = failRead;
        Fake().Files["f"].FailLength = !failRead;
        HostFile file;
        ASSERT_TRUE(HostOpenRead(file, "f"));
        SoundHeader header{};
        // The call runs in a child process, so the parent still holds its open file and closes it
        // below.
        EXPECT_EXIT(
            ReadSoundHeader(file, header), ::testing::ExitedWithCode(1),
            "^err:tambrix: input/output error 5 \\(.+\\) at 0x\\w+ in /fake/tambrix\n$")
            << failRead;
        HostClose(file);
    }
}

} // namespace
