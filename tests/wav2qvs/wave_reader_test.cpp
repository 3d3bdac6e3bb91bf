// The WAV reader against the in-memory host: every accepted layout gives its
// samples, every refused one its line and no buffer.

#include "host_fake.h"
#include "wave_fixture.h"
#include "wave_reader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Four frames whose left and right values differ, with both 16-bit extremes, so swapped channels,
// swapped bytes or a lost sign change the result.
const std::vector<std::int16_t> Stereo = {1, -2, 300, -400, 32767, -32768, 5, 6};

// Channels and Samples stay zero and empty when the file is refused.
struct Result {
    bool Accepted;
    std::string Line;
    int Channels;
    std::vector<std::int16_t> Samples;
};

// Reads bytes as a file of length bytes (its true length unless given).
Result Read(const Bytes& bytes, std::int64_t length = -1) {
    // Resetting comes first so that the memory count at the end belongs to this read alone. It
    // also wipes fake settings made earlier, so tests that need a memory limit or a read failure
    // open the file themselves.
    ResetFake();
    AddFile("in.wav", bytes);
    HostFile file;
    EXPECT_TRUE(HostOpenRead(file, "in.wav"));
    WaveSound sound;
    Result result{};
    // The length is passed apart from the file, which lets a test claim gigabytes without storing
    // them.
    result.Accepted =
        ReadWave(file, length < 0 ? static_cast<std::int64_t>(bytes.size()) : length, sound,
                 result.Line);
    HostClose(file);
    if (result.Accepted) {
        result.Channels = sound.Channels;
        // An accepted sound's buffer belongs to the caller: the samples are copied out before it
        // is released, as the pointer is useless afterwards.
        const auto* samples = static_cast<const std::int16_t*>(sound.Data.Data);
        result.Samples.assign(samples, samples + std::size_t{sound.Frames} * static_cast<std::size_t>(sound.Channels));
        HostRelease(sound.Data);
    } else {
        // A refusal must hand back no buffer, because a caller does not release one after false.
        EXPECT_EQ(sound.Data.Data, nullptr);
    }
    EXPECT_EQ(Fake().MemoryInUse, 0u);
    return result;
}

struct Accepted {
    const char* Name;
    Bytes File;
    int Channels;
    std::vector<std::int16_t> Samples;
};

// Chunks may come in either order, and the first of each kind counts. With data ahead of the
// format, frames can be counted only once the channels are known: the three mono samples are 6
// bytes, which taken as stereo would be cut to one frame. The second format chunk, 8-bit at 8000
// Hz, would get the file refused if it replaced the first.
TEST(WaveReaderTest, AcceptedLayouts) {
    const Bytes data = SampleBytes(Stereo);
    const Bytes format = Chunk("fmt ", FormatBody(1, 2, 44100, 16));
    Bytes lyingRiff = Riff({format, Chunk("data", data)});
    // The true size is 4 + 24 + 24 = 52; with 4 it covers just the WAVE tag, so a reader that
    // stopped there would find no chunks.
    lyingRiff[4] = 4; // a RIFF size far too small
    // The chunk claims nearly 2 GiB but 16 bytes follow, 17 with the stray one below. 17 / 4
    // leaves four whole frames, which is all of Stereo.
    Bytes cut = Riff({format, Chunk("data", data, 0x7FFFFFF0)});
    cut.push_back(0x11); // a frame begun, not finished
    const std::vector<Accepted> cases = {
        {"plain stereo", SimpleWave(Stereo), 2, Stereo},
        {"mono", SimpleWave({7, -7, 9}, 1), 1, {7, -7, 9}},
        {"extensible PCM", Riff({Chunk("fmt ", ExtensibleBody(1, 2, 16)), Chunk("data", data)}),
         2, Stereo},
        {"format after data", Riff({Chunk("data", data), format}), 2, Stereo},
        {"unknown chunks, odd sizes padded",
         Riff({Chunk("LIST", {1, 2, 3}), format, Chunk("junk", {9}), Chunk("data", data),
               Chunk("cue ", {1, 2, 3, 4, 5})}),
         2, Stereo},
        {"odd mono data before the format",
         Riff({Chunk("data", SampleBytes({1, 2, 3})), Chunk("fmt ", FormatBody(1, 1, 44100, 16))}),
         1, {1, 2, 3}},
        {"a second format and data chunk ignored",
         Riff({format, Chunk("data", data), Chunk("fmt ", FormatBody(1, 1, 8000, 8)),
               Chunk("data", {1, 2})}),
         2, Stereo},
        {"RIFF size not trusted", lyingRiff, 2, Stereo},
        {"stopped recording: cut to whole frames", cut, 2, Stereo},
        {"format chunk longer than needed",
         Riff({Chunk("fmt ", [] {
                   Bytes b = FormatBody(1, 2, 44100, 16);
                   // 49 bytes, an odd size, so Chunk adds a pad byte that has to be skipped to
                   // reach the data chunk.
                   b.resize(18 + 31);
                   return b;
               }()),
               Chunk("data", data)}),
         2, Stereo},
        {"no samples", SimpleWave({}), 2, {}},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.Name);
        const Result r = Read(c.File);
        // The refusal line is printed on failure, and the loop goes on to the next layout.
        EXPECT_TRUE(r.Accepted) << r.Line;
        EXPECT_EQ(r.Channels, c.Channels);
        EXPECT_EQ(r.Samples, c.Samples);
    }
}

// Line is the whole expected text, with its two leading spaces.
struct Refused {
    Bytes File;
    std::string Line;
};

// The opening cases fail on structure: an empty file, and one of 11 bytes where the RIFF header
// takes 12. The later ones are well formed and fail on a format field.
TEST(WaveReaderTest, RefusedInputsSayWhatWasFoundAndWhatIsNeeded) {
    const Bytes data = Chunk("data", SampleBytes(Stereo));
    // Puts a good data chunk behind the given format, so a refusal can come only from the format.
    auto with = [&](const Bytes& format) { return Riff({Chunk("fmt ", format), data}); };
    Bytes notWave = SimpleWave(Stereo);
    // Offset 8 is past the RIFF tag and the size, where the WAVE tag stands.
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    Bytes shortFormat = FormatBody(1, 2, 44100, 16);
    // Two bytes short of the 16 that a format needs, which cuts off the bits field; such a chunk
    // counts as none.
    shortFormat.resize(14);
    // The ending when the sample format alone is wrong. The -r and -c options join the command
    // just when the rate or the channel count needs changing too.
    const std::string sox = ", convert with: sox IN -b 16 OUT";
    const std::vector<Refused> cases = {
        {{}, "  not a WAV file"},
        {{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V'}, "  not a WAV file"},
        {notWave, "  not a WAV file"},
        {Riff({data}), "  not a WAV file (no format chunk)"},
        {with(shortFormat), "  not a WAV file (no format chunk)"},
        {Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16))}), "  not a WAV file (no data chunk)"},
        {Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16)), Chunk("LIST", {1, 2, 3, 4})}),
         "  not a WAV file (no data chunk)"},
        {with(FormatBody(1, 2, 44100, 8)), "  not 16-bit PCM (found 8-bit PCM)" + sox},
        {with(FormatBody(1, 2, 44100, 24)), "  not 16-bit PCM (found 24-bit PCM)" + sox},
        {with(FormatBody(3, 2, 44100, 32)), "  not 16-bit PCM (found 32-bit float)" + sox},
        {with(ExtensibleBody(1, 2, 24)), "  not 16-bit PCM (found 24-bit PCM)" + sox},
        {with(ExtensibleBody(3, 2, 32)), "  not 16-bit PCM (found 32-bit float)" + sox},
        {with(ExtensibleBody(1, 2, 16, true)), "  not 16-bit PCM (found an unknown format)" + sox},
        {with(FormatBody(0x11, 2, 44100, 4)), "  not 16-bit PCM (found IMA ADPCM)" + sox},
        {with(FormatBody(0x1234, 2, 44100, 16)), "  not 16-bit PCM (found format 0x1234)" + sox},
        {with(FormatBody(1, 6, 44100, 16)),
         "  not mono or stereo (found 6 channels), convert with: sox IN -c 2 -b 16 OUT"},
        {with(FormatBody(1, 0, 44100, 16)),
         "  not mono or stereo (found 0 channels), convert with: sox IN -c 2 -b 16 OUT"},
        {with(FormatBody(1, 2, 48000, 16)),
         "  not 44100 Hz (found 48000 Hz), convert with: sox IN -r 44100 -b 16 OUT"},
        // The first field that does not fit is named, the command fixes all.
        {with(FormatBody(3, 4, 22050, 32)),
         "  not 16-bit PCM (found 32-bit float), convert with: sox IN -r 44100 -c 2 -b 16 OUT"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.Line);
        const Result r = Read(c.File);
        EXPECT_FALSE(r.Accepted);
        EXPECT_EQ(r.Line, c.Line);
    }
}

// The limit is in frames. At four PCM bytes per frame, 536870911 frames make 2147483644 bytes,
// which fits in a signed 32-bit size; one more frame makes 2147483648, which does not.
TEST(WaveReaderTest, LengthLimitOfAQvsFile) {
    // The file claims to be long enough; only the claims are read.
    const Bytes format = Chunk("fmt ", FormatBody(1, 2, 44100, 16));
    // 0x80000000 / 4 = 536870912 frames, one above the limit. The chunk has no body, as the
    // refusal comes before any sample is read.
    const Bytes tooLong = Riff({format, Chunk("data", {}, 0x80000000)});
    // The claimed 4 GiB exceed the chunk's size; with the true length the data would be cut to
    // nothing and the limit never met.
    EXPECT_EQ(Read(tooLong, 1ll << 32).Line,
              "  longer than a QVS file can hold (found 536870912 frames, at most 536870911)");
    // Mono: half the bytes per frame.
    const Bytes monoTooLong =
        Riff({Chunk("fmt ", FormatBody(1, 1, 44100, 16)), Chunk("data", {}, 0x40000002)});
    // 0x40000002 / 2 = 536870913 frames, refused although the data is only about 1 GiB.
    EXPECT_EQ(Read(monoTooLong, 1ll << 32).Line,
              "  longer than a QVS file can hold (found 536870913 frames, at most 536870911)");
    // One frame less passes the test and goes on to ask for its memory.
    ResetFake();
    // 0x7FFFFFFC / 4 = 536870911 frames, exactly the limit.
    const Bytes longest = Riff({format, Chunk("data", {}, 0x7FFFFFFC)});
    AddFile("in.wav", longest);
    // Makes the request of almost 2 GiB fail, so the test allocates nothing large. Getting the
    // memory message, not the length one, shows that the limit was passed.
    Fake().MemoryLimit = 1 << 20;
    HostFile file;
    ASSERT_TRUE(HostOpenRead(file, "in.wav"));
    WaveSound sound;
    std::string line;
    EXPECT_FALSE(ReadWave(file, 1ll << 32, sound, line));
    EXPECT_EQ(line, "  not enough memory");
    HostClose(file);
}

TEST(WaveReaderTest, ReadFailures) {
    ResetFake();
    AddFile("in.wav", SimpleWave(Stereo));
    // Set on the stored file before it is opened.
    Fake().Files["in.wav"].FailDataRead = true;
    HostFile file;
    ASSERT_TRUE(HostOpenRead(file, "in.wav"));
    WaveSound sound;
    std::string line;
    // The first read, of the RIFF header, works; the next one fails.
    EXPECT_FALSE(ReadWave(file, static_cast<std::int64_t>(Fake().Files["in.wav"].Bytes.size()),
                          sound, line));
    // A failed read has its own line and must not be reported as a file that is not WAV.
    EXPECT_EQ(line, "  read error");
    // Holds on the failure path too: whatever the reader had allocated is given back before it
    // returns.
    EXPECT_EQ(Fake().MemoryInUse, 0u);
    HostClose(file);
}

} // namespace
