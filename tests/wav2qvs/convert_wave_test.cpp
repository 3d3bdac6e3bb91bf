// The whole program's batch against the in-memory host: output names, the
// kept original, and that no failure leaves half a file or loses the
// original.

#include "console.h"
#include "convert_masks.h"
#include "convert_wave.h"
#include "decoder.h"
#include "host_fake.h"
#include "output_name.h"
#include "progress.h"
#include "sound_header.h"
#include "wave_fixture.h"

#include <gtest/gtest.h>

using namespace qvs;

using namespace sound_host;
using namespace wav2qvs;

namespace {

// 20 frames: two whole groups and a cut one.
const std::vector<std::int16_t> Samples = [] {
    std::vector<std::int16_t> s;
    for (int i = 0; i < 40; ++i) {
        s.push_back(static_cast<std::int16_t>((i % 2 ? -1 : 1) * (i * 731 % 9000)));
    }
    return s;
}();

// A valid QVS file whose every uninterpreted byte differs from zero.
Bytes Original() {
    QvsFields f;
    f.DataBytes = 3;
    f.PcmBytes = 12;
    return MakeQvs(f, {0x12, 0x34, 0x56});
}

class ConvertWaveTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetFake(); }

    // The run's console text; ok tells whether every file was written.
    std::string Run(const std::vector<std::string>& masks, bool& ok) {
        Fake().Console.clear();
        ConsoleStart();
        ProgressStart();
        ok = ConvertMasks(masks);
        ConsoleFlush();
        EXPECT_EQ(Fake().OpenFiles, 0);
        EXPECT_EQ(Fake().MemoryInUse, 0u);
        EXPECT_EQ(Fake().Held, 0);
        return Fake().Console;
    }

    std::string Run(const std::string& mask, bool& ok) {
        return Run(std::vector<std::string>{mask}, ok);
    }

    std::string Run(const std::string& mask) {
        bool ok = false;
        return Run(mask, ok);
    }

    const Bytes& File(const std::string& path) { return Fake().Files.at(path).Bytes; }

    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& [name, node] : Fake().Files) {
            names.push_back(name);
        }
        return names;
    }

    // The QVS file's header, after checking that it is valid and holds one
    // data byte per frame.
    SoundHeader Header(const std::string& path, std::uint32_t frames) {
        const Bytes& bytes = File(path);
        EXPECT_EQ(bytes.size(), SoundHeaderSize + frames);
        std::uint8_t head[SoundHeaderSize] = {};
        std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), SoundHeaderSize), head);
        const SoundHeader header = ParseSoundHeader(head);
        EXPECT_TRUE(IsValidSoundHeader(header, static_cast<std::int64_t>(bytes.size())));
        EXPECT_EQ(header.DataBytes, static_cast<std::int32_t>(frames));
        return header;
    }
};

TEST_F(ConvertWaveTest, WritesEachLayoutWithZeroUninterpretedBytes) {
    AddFile("a.qvs.wav", SimpleWave(Samples));
    AddFile("b.wav", SimpleWave({1, 2, 3}, 1));
    AddFile("c.snd", SimpleWave({1, 2}));
    bool ok = false;
    EXPECT_EQ(Run("*", ok), "a.qvs.wav\r\nb.wav\r\nc.snd\r\n");
    EXPECT_TRUE(ok);
    for (const auto& [path, frames] :
         {std::pair<std::string, std::uint32_t>{"a.qvs", 20}, {"b.qvs", 3}, {"c.snd.qvs", 1}}) {
        SCOPED_TRACE(path);
        const SoundHeader header = Header(path, frames);
        const Bytes& bytes = File(path);
        for (int at : {0, 1, 2, 3, 12, 13, 14, 15, 19, 23}) {
            EXPECT_EQ(bytes[static_cast<std::size_t>(at)], 0) << at;
        }
        EXPECT_LE(header.LeftStepIndex, 88);
        EXPECT_LE(header.RightStepIndex, 88);
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.qvs", "a.qvs.wav", "b.qvs", "b.wav", "c.snd",
                                                 "c.snd.qvs"}));
}

TEST_F(ConvertWaveTest, OriginalKeptOnceWithItsHeaderBytes) {
    AddFile("a.qvs", Original());
    AddFile("a.qvs.wav", SimpleWave(Samples));
    EXPECT_EQ(Run("a.qvs.wav"), "a.qvs.wav\r\n  original kept as a.qvs.bak\r\n");
    EXPECT_EQ(File("a.qvs.bak"), Original());
    Header("a.qvs", 20);
    const Bytes first = File("a.qvs");
    for (int at : {0, 1, 2, 3, 12, 13, 14, 15, 19, 23}) {
        EXPECT_EQ(first[static_cast<std::size_t>(at)], Original()[static_cast<std::size_t>(at)])
            << at;
    }
    // The renames were done with the interrupt held.
    EXPECT_GE(Fake().MostHeld, 1);

    // Again, from other samples: the backup holds the oldest original and
    // stays; the header bytes come from the file the output replaces.
    Fake().Files["a.qvs.wav"].Bytes = SimpleWave({5, 5, 5, 5}, 1);
    EXPECT_EQ(Run("a.qvs.wav"), "a.qvs.wav\r\n");
    EXPECT_EQ(File("a.qvs.bak"), Original());
    Header("a.qvs", 4);
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + 4, File("a.qvs").begin()));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.qvs", "a.qvs.bak", "a.qvs.wav"}));
}

// a.wav and a.qvs.wav both give a.qvs: the later one would take what the
// earlier one wrote for an original, so it is refused and the output stays.
TEST_F(ConvertWaveTest, ASecondInputForOneOutputIsRefused) {
    AddFile("a.qvs.wav", SimpleWave({1, 2, 3, 4}, 1));
    AddFile("a.wav", SimpleWave({9, 9, 9, 9, 9, 9}, 1));
    bool ok = true;
    EXPECT_EQ(Run("*.wav", ok),
              "a.qvs.wav\r\na.wav\r\n  same output as an earlier file: a.qvs\r\n");
    EXPECT_FALSE(ok);
    Header("a.qvs", 4);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.qvs", "a.qvs.wav", "a.wav"}));
    // The next batch starts afresh: what the first one wrote is now an original.
    EXPECT_EQ(Run("a.wav", ok), "a.wav\r\n  original kept as a.qvs.bak\r\n");
    EXPECT_TRUE(ok);
    Header("a.qvs", 6);
}

TEST_F(ConvertWaveTest, ExistingBackupStaysOnlyWhenItIsAnOriginal) {
    // A kept original stays the oldest one; anything else under the backup's
    // name would leave no copy of the original, so nothing is replaced.
    QvsFields older;
    older.DataBytes = 1;
    older.PcmBytes = 4;
    const struct {
        const char* Kind;
        bool Directory;
        Bytes Content;
        bool Kept;
    } cases[] = {
        {"an older original", false, MakeQvs(older, {0x77}), true},
        {"other bytes", false, {'o', 'l', 'd'}, false},
        {"an empty file", false, {}, false},
        {"a WAV file", false, SimpleWave({1, 2}), false},
        {"a folder", true, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        ResetFake();
        AddFile("a.qvs", Original());
        c.Directory ? AddDirectory("a.qvs.bak") : AddFile("a.qvs.bak", c.Content);
        AddFile("a.qvs.wav", SimpleWave(Samples));
        bool ok = false;
        if (c.Kept) {
            EXPECT_EQ(Run("a.qvs.wav", ok), "a.qvs.wav\r\n");
            EXPECT_TRUE(ok);
            Header("a.qvs", 20);
        } else {
            EXPECT_EQ(Run("a.qvs.wav", ok),
                      "a.qvs.wav\r\n  a.qvs.bak exists and is not a QVS file\r\n");
            EXPECT_FALSE(ok);
            EXPECT_EQ(File("a.qvs"), Original());
        }
        EXPECT_EQ(File("a.qvs.bak"), c.Content);
        EXPECT_EQ(Names(), (std::vector<std::string>{"a.qvs", "a.qvs.bak", "a.qvs.wav"}));
    }
}

// What tambrix makes of a QVS file: its samples, left and right.
std::vector<std::int16_t> Decoded(const Bytes& qvs) {
    std::uint8_t head[SoundHeaderSize];
    std::copy_n(qvs.begin(), SoundHeaderSize, head);
    const SoundHeader header = ParseSoundHeader(head);
    std::vector<std::int16_t> samples(2 * static_cast<std::size_t>(header.DataBytes));
    DecodeStream(qvs.data() + SoundHeaderSize, samples.data(), header);
    return samples;
}

TEST_F(ConvertWaveTest, SoundPutBackUneditedLeavesTheOriginal) {
    // Its own samples: nothing written. One sample off, or one frame more or
    // fewer: coded anew.
    AddFile("a.qvs", Original());
    AddFile("a.qvs.wav", SimpleWave(Decoded(Original())));
    bool ok = false;
    EXPECT_EQ(Run("a.qvs.wav", ok), "a.qvs.wav\r\n  unchanged\r\n");
    EXPECT_TRUE(ok);
    EXPECT_EQ(File("a.qvs"), Original());
    EXPECT_TRUE(Fake().Steps.empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.qvs", "a.qvs.wav"}));

    std::vector<std::int16_t> edited = Decoded(Original());
    edited.back() ^= 1;
    std::vector<std::int16_t> longer = Decoded(Original());
    longer.insert(longer.end(), {0, 0});
    std::vector<std::int16_t> shorter = Decoded(Original());
    shorter.resize(shorter.size() - 2);
    for (const auto& samples : {edited, longer, shorter}) {
        ResetFake();
        AddFile("a.qvs", Original());
        AddFile("a.qvs.wav", SimpleWave(samples));
        EXPECT_EQ(Run("a.qvs.wav"), "a.qvs.wav\r\n  original kept as a.qvs.bak\r\n");
        EXPECT_EQ(File("a.qvs.bak"), Original());
    }

    // A mono sound is its original's when both channels decode to it.
    QvsFields f;
    f.DataBytes = 9;
    f.PcmBytes = 36;
    f.LeftPredictor = f.RightPredictor = 100;
    const Bytes twin = MakeQvs(f, {0x12, 0x34, 0x56, 0x78, 0x12, 0x34, 0x56, 0x78, 0x01});
    const std::vector<std::int16_t> both = Decoded(twin);
    std::vector<std::int16_t> left;
    for (std::size_t i = 0; i < both.size(); i += 2) {
        left.push_back(both[i]);
    }
    ResetFake();
    AddFile("m.qvs", twin);
    AddFile("m.wav", SimpleWave(left, 1));
    // The last group is cut after its first frame: the right code of that
    // frame lies in the missing fifth byte and reads as zero, the left one is
    // 1, so the channels part there.
    EXPECT_EQ(Run("m.wav"), "m.wav\r\n  original kept as m.qvs.bak\r\n");
    left.pop_back();
    ResetFake();
    f.DataBytes = 8;
    f.PcmBytes = 32;
    const Bytes whole = MakeQvs(f, {0x12, 0x34, 0x56, 0x78, 0x12, 0x34, 0x56, 0x78});
    AddFile("m.qvs", whole);
    AddFile("m.wav", SimpleWave(left, 1));
    EXPECT_EQ(Run("m.wav"), "m.wav\r\n  unchanged\r\n");
    EXPECT_EQ(File("m.qvs"), whole);
}

// The samples as 24-bit PCM at 44100 Hz: the same sound after conversion.
Bytes Deep(const std::vector<std::int16_t>& samples) {
    Bytes data;
    for (const std::int16_t s : samples) {
        data.push_back(0);
        Put16(data, static_cast<std::uint16_t>(s));
    }
    return Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 24)), Chunk("data", data)});
}

TEST_F(ConvertWaveTest, ConvertedSoundSaysSoAndIsNeverUnchanged) {
    // Exactly the original's samples, but converted: written all the same,
    // the conversion's line before the kept original's.
    AddFile("a.qvs", Original());
    AddFile("a.qvs.wav", Deep(Decoded(Original())));
    bool ok = false;
    EXPECT_EQ(Run("a.qvs.wav", ok), "a.qvs.wav\r\n  converted from 44100 Hz, 24-bit PCM\r\n"
                                    "  original kept as a.qvs.bak\r\n");
    EXPECT_TRUE(ok);
    EXPECT_EQ(File("a.qvs.bak"), Original());
    Header("a.qvs", 3);

    // Float at 44100 Hz, some of it beyond full scale: the count of clipped
    // samples.
    Bytes data;
    for (int i = 0; i < 960; ++i) {
        Put32(data, i % 100 == 0 ? 0x3FC00000 : 0); // 1.5 on each 100th sample
    }
    data[4 * 301 + 2] = 0xC0; // and -1.5 on one
    data[4 * 301 + 3] = 0xBF;
    AddFile("b.wav", Riff({Chunk("fmt ", FormatBody(3, 2, 44100, 32)), Chunk("data", data)}));
    EXPECT_EQ(Run("b.wav", ok),
              "b.wav\r\n  converted from 44100 Hz, 32-bit float, 11 samples clipped\r\n");
    Header("b.qvs", 480);
    // At 48 kHz the 480 frames become 441.
    ResetFake();
    for (std::size_t i = 0; i < data.size(); i += 4) {
        data[i + 3] = data[i + 3] == 0 ? 0 : data[i + 3] == 0x3F ? 0x3E : 0xBE; // 0.375 for 1.5
    }
    AddFile("b.wav", Riff({Chunk("fmt ", FormatBody(3, 2, 48000, 32)), Chunk("data", data)}));
    EXPECT_EQ(Run("b.wav", ok), "b.wav\r\n  converted from 48000 Hz, 32-bit float\r\n");
    Header("b.qvs", 441);

    // A refused write says only why.
    Fake().Files["b.qvs"].Bytes = {'x'};
    EXPECT_EQ(Run("b.wav", ok), "b.wav\r\n  exists and is not a QVS file\r\n");
    EXPECT_FALSE(ok);
}

TEST_F(ConvertWaveTest, LongSoundComparedToItsEnd) {
    // Over several of the comparison's slices, with a cut last group: an
    // edit far into the sound is an edit.
    QvsFields f;
    f.DataBytes = 10003;
    f.PcmBytes = 4 * f.DataBytes;
    f.LeftPredictor = -300;
    f.RightPredictor = 700;
    f.LeftStepIndex = 30;
    f.RightStepIndex = 12;
    Bytes codes;
    std::uint32_t state = 12345;
    for (int i = 0; i < f.DataBytes; ++i) {
        state = state * 1103515245u + 12345u;
        codes.push_back(static_cast<std::uint8_t>(state >> 16));
    }
    const Bytes original = MakeQvs(f, codes);
    std::vector<std::int16_t> samples = Decoded(original);
    AddFile("a.qvs", original);
    AddFile("a.qvs.wav", SimpleWave(samples));
    EXPECT_EQ(Run("a.qvs.wav"), "a.qvs.wav\r\n  unchanged\r\n");
    for (std::size_t at : {std::size_t{2 * 9000 + 1}, samples.size() - 1}) {
        SCOPED_TRACE(at);
        std::vector<std::int16_t> edited = samples;
        edited[at] = static_cast<std::int16_t>(edited[at] ^ 1);
        ResetFake();
        AddFile("a.qvs", original);
        AddFile("a.qvs.wav", SimpleWave(edited));
        EXPECT_EQ(Run("a.qvs.wav"), "a.qvs.wav\r\n  original kept as a.qvs.bak\r\n");
        EXPECT_EQ(File("a.qvs.bak"), original);
    }
}

TEST_F(ConvertWaveTest, BackupNameLinkedToTheOriginalKeepsNothing) {
    // The replace would leave the link naming the new file: no copy at all.
    AddFile("a.qvs", Original());
    AddFile("a.qvs.bak", {});
    Fake().Files["a.qvs.bak"].LinkTo = "a.qvs";
    AddFile("a.qvs.wav", SimpleWave(Samples));
    bool ok = true;
    EXPECT_EQ(Run("a.qvs.wav", ok), "a.qvs.wav\r\n  a.qvs.bak exists and is not a QVS file\r\n");
    EXPECT_FALSE(ok);
    EXPECT_EQ(File("a.qvs"), Original());
}

TEST_F(ConvertWaveTest, ReadOnlyOriginalIsNotReplaced) {
    AddFile("a.qvs", Original());
    Fake().Files["a.qvs"].ReadOnly = true;
    AddFile("a.qvs.wav", SimpleWave(Samples));
    bool ok = true;
    EXPECT_EQ(Run("a.qvs.wav", ok), "a.qvs.wav\r\n  a.qvs is read-only\r\n");
    EXPECT_FALSE(ok);
    EXPECT_EQ(File("a.qvs"), Original());
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.qvs", "a.qvs.wav"}));
}

TEST_F(ConvertWaveTest, NewFileTakesTheOriginalsPermissionsAndIsFlushedFirst) {
    AddFile("sub", {});
    AddDirectory("sub");
    AddFile("sub/a.qvs", Original());
    Fake().Files["sub/a.qvs"].Mode = 0600;
    AddFile("sub/a.qvs.wav", SimpleWave(Samples));
    EXPECT_EQ(Run("sub/a.qvs.wav"), "sub/a.qvs.wav\r\n  original kept as sub/a.qvs.bak\r\n");
    EXPECT_EQ(Fake().Files.at("sub/a.qvs").Mode, 0600u);
    // The data reaches the medium before the file takes the name, and the
    // folder's new names after.
    const std::string temporary = TemporaryName("sub/a.qvs", 0);
    EXPECT_EQ(Fake().Steps, (std::vector<std::string>{"sync " + temporary,
                                                      "link sub/a.qvs sub/a.qvs.bak",
                                                      "rename " + temporary + " sub/a.qvs",
                                                      "sync folder sub/a.qvs"}));
    // A new file has no original to take them from.
    ResetFake();
    AddFile("b.wav", SimpleWave(Samples));
    EXPECT_EQ(Run("b.wav"), "b.wav\r\n");
    EXPECT_EQ(Fake().Files.at("b.qvs").Mode, 0644u);
    EXPECT_EQ(Fake().Steps.back(), "sync folder b.qvs");
}

TEST_F(ConvertWaveTest, OriginalFoundInAnotherCaseOrThroughALink) {
    // The archive's upper-case name, an edit saved lower-case: the file of
    // the folder is the output, under its own name.
    AddFile("BELL.QVS", Original());
    AddFile("BELL.wav", SimpleWave(Samples));
    EXPECT_EQ(Run("BELL.wav"), "BELL.wav\r\n  original kept as BELL.QVS.bak\r\n");
    EXPECT_EQ(File("BELL.QVS.bak"), Original());
    Header("BELL.QVS", 20);
    EXPECT_EQ(Names(), (std::vector<std::string>{"BELL.QVS", "BELL.QVS.bak", "BELL.wav"}));

    // Two files of that name but for case: which one is meant is not known.
    ResetFake();
    AddFile("BELL.QVS", Original());
    AddFile("Bell.Qvs", Original());
    AddFile("bell.wav", SimpleWave(Samples));
    bool ok = true;
    EXPECT_EQ(Run("bell.wav", ok),
              "bell.wav\r\n  more than one file is bell.qvs but for case: BELL.QVS, Bell.Qvs\r\n");
    EXPECT_FALSE(ok);
    EXPECT_EQ(Names(), (std::vector<std::string>{"BELL.QVS", "Bell.Qvs", "bell.wav"}));

    // The exact name wins over one in another case; a folder of that name
    // in another case is no file.
    ResetFake();
    AddFile("bell.qvs", Original());
    AddFile("BELL.QVS", Original());
    AddDirectory("Bell.Qvs");
    AddFile("bell.wav", SimpleWave(Samples));
    EXPECT_EQ(Run("bell.wav"), "bell.wav\r\n  original kept as bell.qvs.bak\r\n");
    EXPECT_EQ(File("BELL.QVS"), Original());
    ResetFake();
    AddDirectory("BELL.QVS");
    AddFile("bell.wav", SimpleWave(Samples));
    EXPECT_EQ(Run("bell.wav"), "bell.wav\r\n");
    Header("bell.qvs", 20);

    // A file the batch made is found in another case by a later input, which
    // would replace it.
    ResetFake();
    AddFile("A.wav", SimpleWave(Samples));
    AddFile("a.wav", SimpleWave({1, 2}));
    ok = true;
    EXPECT_EQ(Run("*.wav", ok), "A.wav\r\na.wav\r\n  same output as an earlier file: A.qvs\r\n");
    EXPECT_FALSE(ok);
    Header("A.qvs", 20);

    // A link: what it names is kept and replaced, beside itself.
    ResetFake();
    AddDirectory("game");
    AddFile("game/a.qvs", Original());
    AddFile("a.qvs", {});
    Fake().Files["a.qvs"].LinkTo = "game/a.qvs";
    AddFile("a.qvs.wav", SimpleWave(Samples));
    EXPECT_EQ(Run("a.qvs.wav"), "a.qvs.wav\r\n  original kept as game/a.qvs.bak\r\n");
    EXPECT_EQ(File("game/a.qvs.bak"), Original());
    Header("game/a.qvs", 20);
    EXPECT_EQ(Fake().Files.at("a.qvs").LinkTo, "game/a.qvs");
}

TEST_F(ConvertWaveTest, NameHoldingSomethingElseIsLeftAlone) {
    // Not a QVS file (a WAV file, cut short, not there at all as a file).
    QvsFields f;
    f.DataBytes = 8;
    f.PcmBytes = 32;
    AddFile("a.qvs", SimpleWave({1, 2}));
    AddFile("b.qvs", MakeQvs(f, {1, 2, 3}));
    AddDirectory("c.qvs");
    AddFile("d.qvs", Original());
    Fake().Files["d.qvs"].FailRead = true;
    for (const char* name : {"a", "b", "c", "d"}) {
        AddFile(std::string(name) + ".wav", SimpleWave(Samples));
    }
    // A WAV file named as a QVS file.
    AddFile("e.qvs", SimpleWave(Samples));
    const auto before = Fake().Files;
    bool ok = true;
    const std::string refused = "  exists and is not a QVS file\r\n";
    // a.qvs, a WAV file, is its own output's name too.
    EXPECT_EQ(Run("*", ok), "a.qvs\r\n" + refused + "a.wav\r\n" + refused +
                                "b.qvs\r\n  not a WAV file\r\nb.wav\r\n" + refused + "c.wav\r\n" +
                                refused + "d.qvs\r\n  read error\r\nd.wav\r\n" + refused +
                                "e.qvs\r\n" + refused);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Names().size(), before.size());
    for (const auto& [name, node] : before) {
        EXPECT_EQ(File(name), node.Bytes) << name;
    }
}

TEST_F(ConvertWaveTest, FailedWriteLeavesNothingHalfWritten) {
    // The medium fills at each point of the file: in the header, at its end,
    // in the data; and a close that fails.
    const std::uint64_t full = SoundHeaderSize + 20;
    for (std::uint64_t room :
         {std::uint64_t{0}, std::uint64_t{10}, std::uint64_t{24}, full - 1, full}) {
        for (bool original : {false, true}) {
            SCOPED_TRACE(testing::Message() << "room " << room << " original " << original);
            ResetFake();
            if (original) {
                AddFile("a.qvs", Original());
            }
            AddFile("a.qvs.wav", SimpleWave(Samples));
            AddFile("b.wav", SimpleWave({1, 2}));
            Fake().WriteRoom = room;
            Fake().FailTemporaryClose = room == full;
            bool ok = true;
            EXPECT_EQ(Run("*.wav", ok), "a.qvs.wav\r\n  write error\r\nb.wav\r\n  write error\r\n");
            EXPECT_FALSE(ok);
            std::vector<std::string> left = {"a.qvs.wav", "b.wav"};
            if (original) {
                left.insert(left.begin(), "a.qvs");
                EXPECT_EQ(File("a.qvs"), Original());
            }
            EXPECT_EQ(Names(), left);
        }
    }
}

TEST_F(ConvertWaveTest, FileMadeUnderTheNameMeanwhileStays) {
    // Nothing held the output's name when the run looked; something took it
    // while the sound was coded.
    AddFile("b.wav", SimpleWave({1, 2}));
    Fake().AppearsOnFinish = "b.qvs";
    EXPECT_EQ(Run("b.wav"), "b.wav\r\n  write error\r\n");
    EXPECT_EQ(File("b.qvs"), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"b.qvs", "b.wav"}));
}

TEST_F(ConvertWaveTest, OriginalKeptByALinkOrElseMovedAside) {
    // Where hard links exist the output's name always holds a file; where
    // they do not, the original is moved to the backup first.
    for (bool links : {true, false}) {
        SCOPED_TRACE(links ? "links" : "no links");
        ResetFake();
        AddFile("a.qvs", Original());
        AddFile("a.qvs.wav", SimpleWave(Samples));
        Fake().RefuseLinks = !links;
        Fake().Watched = "a.qvs";
        EXPECT_EQ(Run("a.qvs.wav"), "a.qvs.wav\r\n  original kept as a.qvs.bak\r\n");
        EXPECT_EQ(Fake().WatchedWentMissing, !links);
        EXPECT_EQ(File("a.qvs.bak"), Original());
        Header("a.qvs", 20);
        EXPECT_EQ(Names(), (std::vector<std::string>{"a.qvs", "a.qvs.bak", "a.qvs.wav"}));
    }
}

TEST_F(ConvertWaveTest, FailedRenamesKeepTheOriginalUnderItsName) {
    // The original's move to the backup, and the new file's into place, on
    // either path; linked, the original is never moved at all.
    const std::string temporary = TemporaryName("a.qvs", 0);
    const struct {
        bool Links;
        std::string FailFrom;
        bool Written;
    } cases[] = {
        {true, temporary, false},
        {true, "a.qvs", true},
        {false, temporary, false},
        {false, "a.qvs", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "links " << c.Links << " failing " << c.FailFrom);
        ResetFake();
        AddFile("a.qvs", Original());
        AddFile("a.qvs.wav", SimpleWave(Samples));
        Fake().RefuseLinks = !c.Links;
        Fake().FailRenameFrom = {c.FailFrom};
        if (c.Written) {
            EXPECT_EQ(Run("a.qvs.wav"), "a.qvs.wav\r\n  original kept as a.qvs.bak\r\n");
            EXPECT_EQ(File("a.qvs.bak"), Original());
            Header("a.qvs", 20);
            continue;
        }
        EXPECT_EQ(Run("a.qvs.wav"), "a.qvs.wav\r\n  write error\r\n");
        EXPECT_EQ(Names(), (std::vector<std::string>{"a.qvs", "a.qvs.wav"}));
        EXPECT_EQ(File("a.qvs"), Original());
    }
}

TEST_F(ConvertWaveTest, LeftoverTemporaryFilesBlockNothing) {
    // Files that runs killed outright left: one of the old fixed name, and
    // the first two names this run tries.
    const std::vector<std::string> leftovers = {"a.qvs.tmp", TemporaryName("a.qvs", 7),
                                                TemporaryName("a.qvs", 8)};
    Fake().RunNumber = 7;
    AddFile("a.qvs", Original());
    AddFile("a.qvs.wav", SimpleWave(Samples));
    AddFile(leftovers[0], {'o', 'l', 'd'});
    AddDirectory(leftovers[1]);
    AddFile(leftovers[2], {});
    EXPECT_EQ(Run("a.qvs.wav"), "a.qvs.wav\r\n  original kept as a.qvs.bak\r\n");
    Header("a.qvs", 20);
    EXPECT_EQ(File("a.qvs.bak"), Original());
    EXPECT_EQ(File(leftovers[0]), (Bytes{'o', 'l', 'd'}));
    EXPECT_TRUE(Fake().Files.at(leftovers[1]).IsDirectory);
    EXPECT_TRUE(File(leftovers[2]).empty());
    EXPECT_EQ(Names().size(), 6u);
    // The names differ from each other and are the output's own.
    EXPECT_NE(leftovers[1], leftovers[2]);
    EXPECT_EQ(leftovers[1].rfind("a.qvs.", 0), 0u);
    EXPECT_EQ(leftovers[1].size(), std::string("a.qvs.12345678.tmp").size());
}

TEST_F(ConvertWaveTest, EveryTemporaryNameTakenIsAWriteError) {
    AddFile("a.qvs", Original());
    AddFile("a.qvs.wav", SimpleWave(Samples));
    for (int i = 0; i < TemporaryNameTries; ++i) {
        AddDirectory(TemporaryName("a.qvs", static_cast<std::uint64_t>(i)));
    }
    const auto before = Fake().Files;
    EXPECT_EQ(Run("a.qvs.wav"), "a.qvs.wav\r\n  write error\r\n");
    EXPECT_EQ(Fake().Files.size(), before.size());
    EXPECT_EQ(File("a.qvs"), Original());
}

TEST_F(ConvertWaveTest, InputFailuresAndTheBatchGoesOn) {
    AddFile("a.wav", SimpleWave(Samples));
    Fake().Files["a.wav"].FailOpen = true;
    AddFile("b.wav", {'n', 'o'});
    AddFile("c.wav", SimpleWave(Samples));
    Fake().Files["c.wav"].FailLength = true;
    AddFile("d.wav", SimpleWave(Samples));
    AddFile("e.wav", SimpleWave(Samples));
    bool ok = true;
    EXPECT_EQ(Run("*.wav", ok), "a.wav\r\n  not accessible\r\nb.wav\r\n  not a WAV file\r\n"
                                "c.wav\r\n  read error\r\nd.wav\r\ne.wav\r\n");
    EXPECT_FALSE(ok);
    Header("d.qvs", 20);
    Header("e.qvs", 20);
}

TEST_F(ConvertWaveTest, NotEnoughMemoryForTheSamples) {
    AddFile("a.wav", SimpleWave(Samples));
    Fake().MemoryLimit = 16;
    EXPECT_EQ(Run("a.wav"), "a.wav\r\n  not enough memory\r\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.wav"}));
}

TEST_F(ConvertWaveTest, ProgressOnATerminalForLongWorkOnly) {
    // Mono, past one of the pieces the encoder hands over: the one report of
    // it that comes after the header and before the end.
    std::vector<std::int16_t> samples(70000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(static_cast<int>(i * 37 % 4000) - 2000);
    }
    std::string console[2];
    Bytes qvs[2];
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal);
        ResetFake();
        Fake().Terminal = terminal;
        Fake().ErrorTerminal = terminal;
        Fake().ClockStep = 600;
        AddFile("a.wav", SimpleWave(samples, 1));
        AddFile("b.wav", SimpleWave(Samples));
        console[terminal] = Run("*.wav");
        qvs[terminal] = File("a.qvs");
    }
    // Begun at 0 ms, a.wav's header out at 600, its first piece at 1200:
    // shown once and cleared before b.wav's line. b.wav is done in 600.
    EXPECT_EQ(Fake().Log, "out:a.wav\r\nerr:\r  93 %, 1 s left"
                          "err:\r" + std::string(16, ' ') + "\r"
                          "out:b.wav\r\n");
    EXPECT_EQ(console[1], console[0]);
    EXPECT_EQ(qvs[1], qvs[0]);
}

TEST_F(ConvertWaveTest, NothingMatchedIsAFailure) {
    bool ok = true;
    EXPECT_EQ(Run("*.wav", ok), "No matches for \"*.wav\"\r\n");
    EXPECT_FALSE(ok);
}

TEST_F(ConvertWaveTest, SeveralMasksInOrderEachFileOnce) {
    struct Case {
        std::vector<std::string> Masks;
        std::string Console;
        bool Ok;
    };
    const Case cases[] = {
        {{"b.wav", "*.wav", "a.wav"}, "b.wav\r\na.wav\r\nc.wav\r\nx*.wav\r\nxy.wav\r\n", true},
        {{"a.wav", "a.wav", "a.wav"}, "a.wav\r\n", true},
        // A name that holds wildcards itself is that file.
        {{"x*.wav"}, "x*.wav\r\n", true},
        {{"x?.wav"}, "x*.wav\r\nxy.wav\r\n", true},
        // The exact name alone; other cases only where no name is exact.
        {{"sub/c.wav"}, "sub/c.wav\r\n", true},
        {{"sub/c.Wav"}, "sub/C.WAV\r\nsub/c.wav\r\n  same output as an earlier file: sub/C.qvs\r\n",
         false},
        {{"a.wav", "*.none", "b.wav"}, "a.wav\r\nNo matches for \"*.none\"\r\nb.wav\r\n", false},
    };
    for (const Case& c : cases) {
        ResetFake();
        for (const char* name : {"a.wav", "b.wav", "c.wav", "x*.wav", "xy.wav"}) {
            AddFile(name, SimpleWave(Samples));
        }
        AddDirectory("sub");
        AddFile("sub/c.wav", SimpleWave(Samples));
        AddFile("sub/C.WAV", SimpleWave(Samples));
        bool ok = !c.Ok;
        EXPECT_EQ(Run(c.Masks, ok), c.Console) << c.Masks[0];
        EXPECT_EQ(ok, c.Ok) << c.Masks[0];
    }
}

} // namespace
