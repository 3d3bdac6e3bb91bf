// The WAV reader over bytes in memory: every accepted layout gives its
// samples, every refused one its line and no buffer.

#include "wave_fixture.h"
#include "wave_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace wave;

namespace {

// A file's bytes read from memory, with room for the samples up to a limit;
// reads after the first fail where asked.
struct Memory {
    Bytes File;
    std::uint64_t Position = 0;
    std::uint64_t Limit = UINT64_MAX;
    std::uint64_t InUse = 0;
    bool FailAfterFirstRead = false;
};

bool ReadMemory(void* context, void* buffer, std::uint64_t count, std::uint64_t& got) {
    auto& memory = *static_cast<Memory*>(context);
    if (memory.FailAfterFirstRead && memory.Position > 0) {
        return false;
    }
    const std::uint64_t left = memory.File.size() - memory.Position;
    got = count < left ? count : left;
    if (got > 0) {
        std::memcpy(buffer, memory.File.data() + memory.Position, static_cast<std::size_t>(got));
    }
    memory.Position += got;
    return true;
}

bool AllocateMemory(void* context, std::uint64_t bytes, void*& data) {
    auto& memory = *static_cast<Memory*>(context);
    if (bytes > memory.Limit - memory.InUse) {
        return false;
    }
    // Not cleared: nothing may count on what fresh room holds.
    data = bytes > 0 ? std::malloc(static_cast<std::size_t>(bytes)) : nullptr;
    if (data != nullptr) {
        std::memset(data, 0xa5, static_cast<std::size_t>(bytes));
    }
    memory.InUse += bytes;
    return true;
}

void ReleaseMemory(void* context, void* data, std::uint64_t bytes) {
    static_cast<Memory*>(context)->InUse -= bytes;
    std::free(data);
}

WaveSource Source(Memory& memory) {
    return WaveSource{ReadMemory, AllocateMemory, ReleaseMemory, &memory};
}

const std::vector<std::int16_t> Stereo = {1, -2, 300, -400, 32767, -32768, 5, 6};

struct Result {
    bool Accepted;
    std::string Line;
    std::string Conversion;
    int Channels;
    std::vector<std::int16_t> Samples;
};

// Reads bytes as a file of length bytes (its true length unless given).
Result Read(const Bytes& bytes, std::int64_t length = -1, std::uint64_t memoryLimit = UINT64_MAX) {
    Memory memory{bytes};
    memory.Limit = memoryLimit;
    const WaveSource source = Source(memory);
    WaveSound sound;
    Result result{};
    result.Accepted = ReadWave(
        source, length < 0 ? static_cast<std::int64_t>(bytes.size()) : length, sound, result.Line,
        result.Conversion);
    if (result.Accepted) {
        result.Channels = sound.Channels;
        const auto* samples = static_cast<const std::int16_t*>(sound.Data);
        result.Samples.assign(samples, samples + std::size_t{sound.Frames} *
                                                     static_cast<std::size_t>(sound.Channels));
        ReleaseWave(source, sound);
    } else {
        EXPECT_EQ(sound.Data, nullptr);
    }
    EXPECT_EQ(memory.InUse, 0u);
    return result;
}

struct Accepted {
    const char* Name;
    Bytes File;
    int Channels;
    std::vector<std::int16_t> Samples;
};

TEST(WaveReaderTest, AcceptedLayouts) {
    const Bytes data = SampleBytes(Stereo);
    const Bytes format = Chunk("fmt ", FormatBody(1, 2, 44100, 16));
    Bytes lyingRiff = Riff({format, Chunk("data", data)});
    lyingRiff[4] = 4; // a RIFF size far too small
    // A recorder stopped before it wrote the size: the rest of the file, in
    // whole frames.
    auto stopped = [&](std::uint32_t size, const Bytes& tail) {
        Bytes file = Riff({format, Chunk("data", data, size)});
        file.insert(file.end(), tail.begin(), tail.end());
        return file;
    };
    // The data's size ends in 0x20: "ata " at the padded place reads as an
    // ID too, but the byte before it is no pad.
    const std::vector<std::int16_t> eight = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const Bytes list = Unpadded("LIST", {1, 2, 3});
    // ds64's size, not the end of the file: a chunk follows the data.
    const Bytes wideData = Chunk("data", data, 0xFFFFFFFF);
    const Bytes after = Chunk("LIST", {1, 2, 3, 4});
    const std::vector<Accepted> cases = {
        {"plain stereo", SimpleWave(Stereo), 2, Stereo},
        {"mono", SimpleWave({7, -7, 9}, 1), 1, {7, -7, 9}},
        {"extensible PCM", Riff({Chunk("fmt ", ExtensibleBody(1, 2, 16)), Chunk("data", data)}), 2,
         Stereo},
        {"format after data", Riff({Chunk("data", data), format}), 2, Stereo},
        {"unknown chunks, odd sizes padded",
         Riff({Chunk("LIST", {1, 2, 3}), format, Chunk("junk", {9}), Chunk("data", data),
               Chunk("cue ", {1, 2, 3, 4, 5})}),
         2, Stereo},
        {"odd mono data before the format",
         Riff({Chunk("data", SampleBytes({1, 2, 3})), Chunk("fmt ", FormatBody(1, 1, 44100, 16))}),
         1,
         {1, 2, 3}},
        {"a second format and data chunk ignored",
         Riff({format, Chunk("data", data), Chunk("fmt ", FormatBody(1, 1, 8000, 8)),
               Chunk("data", {1, 2})}),
         2, Stereo},
        {"RIFF size not trusted", lyingRiff, 2, Stereo},
        {"data size 0, last", stopped(0, {}), 2, Stereo},
        {"data size 0, a frame begun", stopped(0, {0x11, 0x22, 0x33}), 2, Stereo},
        {"data size 0xFFFFFFFF, last", stopped(0xFFFFFFFF, {0x11}), 2, Stereo},
        {"a size past the end by less than a frame", stopped(18, {}), 2, Stereo},
        {"RF64", Wide("RF64", data.size(), {format, wideData, after}), 2, Stereo},
        {"BW64", Wide("BW64", data.size(), {format, wideData, after}), 2, Stereo},
        {"RF64 with a 32-bit data size", Wide("RF64", 1000, {format, Chunk("data", data), after}),
         2, Stereo},
        {"RF64 stopped: ds64's data size 0", Wide("RF64", 0, {format, wideData}), 2, Stereo},
        {"odd chunk without its pad before the format", Riff({list, format, Chunk("data", data)}),
         2, Stereo},
        {"odd chunk without its pad before the data",
         Riff({format, list, Chunk("data", SampleBytes(eight))}), 2, eight},
        {"odd unpadded data before the format",
         Riff({Unpadded("data", {1, 0, 2, 0, 3}), Unpadded("fmt ", FormatBody(1, 1, 44100, 16))}),
         1,
         {1, 2}},
        {"format chunk longer than needed",
         Riff({Chunk("fmt ",
                     [] {
                         Bytes b = FormatBody(1, 2, 44100, 16);
                         b.resize(18 + 31);
                         return b;
                     }()),
               Chunk("data", data)}),
         2, Stereo},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.Name);
        const Result r = Read(c.File);
        EXPECT_TRUE(r.Accepted) << r.Line;
        EXPECT_EQ(r.Channels, c.Channels);
        EXPECT_EQ(r.Samples, c.Samples);
    }
}

struct Refused {
    Bytes File;
    std::string Line;
    // The options of the sox command that makes the file fit, if any.
    std::string Conversion = "";
};

TEST(WaveReaderTest, RefusedInputsSayWhatWasFoundAndWhatIsNeeded) {
    const Bytes data = Chunk("data", SampleBytes(Stereo));
    auto with = [&](const Bytes& format) { return Riff({Chunk("fmt ", format), data}); };
    Bytes notWave = SimpleWave(Stereo);
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    Bytes shortFormat = FormatBody(1, 2, 44100, 16);
    shortFormat.resize(14);
    const std::string sox = "-b 16";
    const Bytes format = Chunk("fmt ", FormatBody(1, 2, 44100, 16));
    Bytes stopped = Riff({format, Chunk("data", SampleBytes(Stereo), 0x7FFFFFF0)});
    stopped.push_back(0x11); // a frame begun, not finished
    const std::vector<Refused> cases = {
        {{}, "  not a WAV file"},
        {{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V'}, "  not a WAV file"},
        {notWave, "  not a WAV file"},
        {Riff({data}), "  not a WAV file (no format chunk)"},
        {with(shortFormat), "  not a WAV file (no format chunk)"},
        {Wide("RF63", 16, {format, data}), "  not a WAV file"},
        {Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16))}), "  not a WAV file (no data chunk)"},
        {Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16)), Chunk("LIST", {1, 2, 3, 4})}),
         "  not a WAV file (no data chunk)"},
        {with(FormatBody(1, 2, 44100, 8)), "  not 16-bit PCM (found 8-bit PCM)", sox},
        {with(FormatBody(1, 2, 44100, 24)), "  not 16-bit PCM (found 24-bit PCM)", sox},
        {with(FormatBody(3, 2, 44100, 32)), "  not 16-bit PCM (found 32-bit float)", sox},
        {with(ExtensibleBody(1, 2, 24)), "  not 16-bit PCM (found 24-bit PCM)", sox},
        {with(ExtensibleBody(3, 2, 32)), "  not 16-bit PCM (found 32-bit float)", sox},
        {with(ExtensibleBody(1, 2, 16, true)), "  not 16-bit PCM (found an unknown format)", sox},
        {with(FormatBody(0x11, 2, 44100, 4)), "  not 16-bit PCM (found IMA ADPCM)", sox},
        {with(FormatBody(0x1234, 2, 44100, 16)), "  not 16-bit PCM (found format 0x1234)", sox},
        {with(FormatBody(1, 6, 44100, 16)),
         "  not mono or stereo (found 6 channels)", "-c 2 -b 16"},
        {with(FormatBody(1, 0, 44100, 16)),
         "  not mono or stereo (found 0 channels)", "-c 2 -b 16"},
        {with(FormatBody(1, 2, 48000, 16)),
         "  not 44100 Hz (found 48000 Hz)", "-r 44100 -b 16"},
        {SimpleWave({}), "  holds no sound (0 frames)"},
        {SimpleWave({7}), "  holds no sound (0 frames)"},
        {Riff({Chunk("data", {}), format}), "  holds no sound (0 frames)"},
        // Followed by whole chunks, a 0 is the size of an empty chunk.
        {Riff({format, Chunk("data", {}), Chunk("LIST", {1, 2, 3}), Unpadded("id3 ", {4})}),
         "  holds no sound (0 frames)"},
        {Wide("RF64", 0, {format, Chunk("data", {}, 0xFFFFFFFF)}), "  holds no sound (0 frames)"},
        {stopped, "  cut short: holds 4 of the 536870908 frames its header names"},
        {Riff({Chunk("fmt ", FormatBody(1, 1, 44100, 16)), Chunk("data", {1, 0, 2, 0}, 100)}),
         "  cut short: holds 2 of the 50 frames its header names"},
        {Wide("BW64", 40, {format, Chunk("data", SampleBytes(Stereo), 0xFFFFFFFF)}),
         "  cut short: holds 4 of the 10 frames its header names"},
        // The first field that does not fit is named, the command fixes all.
        {with(FormatBody(3, 4, 22050, 32)),
         "  not 16-bit PCM (found 32-bit float)", "-r 44100 -c 2 -b 16"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.Line);
        const Result r = Read(c.File);
        EXPECT_FALSE(r.Accepted);
        EXPECT_EQ(r.Line, c.Line);
        EXPECT_EQ(r.Conversion, c.Conversion);
    }
}

TEST(WaveReaderTest, LengthLimitOfAQvsFile) {
    // The file claims to be long enough; only the claims are read.
    const Bytes format = Chunk("fmt ", FormatBody(1, 2, 44100, 16));
    const Bytes tooLong = Riff({format, Chunk("data", {}, 0x80000000)});
    EXPECT_EQ(Read(tooLong, 1ll << 32).Line,
              "  longer than a QVS file can hold (found 536870912 frames, at most 536870911)");
    // Mono: half the bytes per frame.
    const Bytes monoTooLong =
        Riff({Chunk("fmt ", FormatBody(1, 1, 44100, 16)), Chunk("data", {}, 0x40000002)});
    EXPECT_EQ(Read(monoTooLong, 1ll << 32).Line,
              "  longer than a QVS file can hold (found 536870913 frames, at most 536870911)");
    // Sizes that run to the end of the file, and ds64's 64 bits, are tested
    // before any memory is asked for.
    EXPECT_EQ(Read(Riff({format, Chunk("data", {}, 0xFFFFFFFF)}), 1ll << 34, 0).Line,
              "  longer than a QVS file can hold (found 4294967285 frames, at most 536870911)");
    EXPECT_EQ(Read(Wide("RF64", 1ull << 40, {format, Chunk("data", {}, 0xFFFFFFFF)}), -1, 0).Line,
              "  longer than a QVS file can hold (found 274877906944 frames, at most 536870911)");
    // One frame less passes the test and goes on to ask for its memory.
    Memory memory{Riff({format, Chunk("data", {}, 0x7FFFFFFC)})};
    memory.Limit = 1 << 20;
    WaveSound sound;
    std::string line;
    std::string conversion;
    EXPECT_FALSE(ReadWave(Source(memory), 1ll << 32, sound, line, conversion));
    EXPECT_EQ(line, "  not enough memory");
}

TEST(WaveReaderTest, FileThatShrankWhileItWasRead) {
    // The length says 24 bytes more than the reads then find.
    const Bytes format = Chunk("fmt ", FormatBody(1, 2, 44100, 16));
    const Bytes named = Riff({format, Chunk("data", SampleBytes(Stereo), 40)});
    EXPECT_EQ(Read(named, static_cast<std::int64_t>(named.size()) + 24).Line,
              "  cut short: holds 4 of the 10 frames its header names");
    // A size that runs to the end of the file takes what arrived.
    const Bytes toEnd = Riff({format, Chunk("data", SampleBytes(Stereo), 0xFFFFFFFF)});
    const Result r = Read(toEnd, static_cast<std::int64_t>(toEnd.size()) + 24);
    EXPECT_TRUE(r.Accepted) << r.Line;
    EXPECT_EQ(r.Samples, Stereo);
}

TEST(WaveReaderTest, ReadFailures) {
    Memory memory{SimpleWave(Stereo)};
    memory.FailAfterFirstRead = true;
    WaveSound sound;
    std::string line;
    std::string conversion;
    // The first read, of the RIFF header, works; the next one fails.
    EXPECT_FALSE(ReadWave(Source(memory), static_cast<std::int64_t>(memory.File.size()), sound,
                          line, conversion));
    EXPECT_EQ(line, "  read error");
    EXPECT_EQ(memory.InUse, 0u);
}

} // namespace
