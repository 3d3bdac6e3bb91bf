// The WAV reader over bytes in memory: every accepted layout gives its
// samples, every refused one its line and no buffer.

#include "wave_fixture.h"
#include "wave_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace wave;

namespace {

// A file's bytes read from memory, with room for the samples up to a limit;
// reads after the first fail where asked.
struct Memory {
    Bytes File;
    std::uint64_t Position = 0;
    // The most bytes that may be in use at once. It has to be set before the first allocation,
    // since AllocateMemory subtracts InUse from it and relies on InUse never being the larger.
    std::uint64_t Limit = UINT64_MAX;
    // Bytes handed out and not yet given back, by the sizes the reader states on both sides. It
    // must be 0 once a read is over and its sound released.
    std::uint64_t InUse = 0;
    std::uint64_t Peak = 0;
    bool FailAfterFirstRead = false;
};

bool ReadMemory(void* context, void* buffer, std::uint64_t count, std::uint64_t& got) {
    auto& memory = *static_cast<Memory*>(context);
    // The first read is told by Position still being 0, so it has to deliver at least one byte for
    // the next one to fail.
    if (memory.FailAfterFirstRead && memory.Position > 0) {
        return false;
    }
    // Cannot wrap: got is held to what is left, so Position stops at the file's size. Reading at
    // the end is a success with fewer bytes than asked, down to 0, and false is kept for a real
    // failure.
    const std::uint64_t left = memory.File.size() - memory.Position;
    got = count < left ? count : left;
    // An empty file's data() may be null, which memcpy must not be given even for a count of 0.
    if (got > 0) {
        std::memcpy(buffer, memory.File.data() + memory.Position, static_cast<std::size_t>(got));
    }
    memory.Position += got;
    return true;
}

bool AllocateMemory(void* context, std::uint64_t bytes, void*& data) {
    auto& memory = *static_cast<Memory*>(context);
    // Compared by subtraction because InUse + bytes could wrap under the default limit of
    // UINT64_MAX and let a huge request through.
    if (bytes > memory.Limit - memory.InUse) {
        return false;
    }
    // Not cleared: nothing may count on what fresh room holds.
    data = bytes > 0 ? std::malloc(static_cast<std::size_t>(bytes)) : nullptr;
    // A request for 0 bytes gets null and still succeeds, with nothing to fill. Other room is
    // filled with 0xa5, so a sample the reader left unwritten comes out as a wrong value and not
    // as a plausible silence.
    if (data != nullptr) {
        std::memset(data, 0xa5, static_cast<std::size_t>(bytes));
    }
    memory.InUse += bytes;
    // Taken after the new bytes are added, so a reader that holds an old and a new buffer together
    // shows the sum of both. ConvertedLayouts relies on this to notice a second copy of the data.
    memory.Peak = std::max(memory.Peak, memory.InUse);
    return true;
}

void ReleaseMemory(void* context, void* data, std::uint64_t bytes) {
    // Trusts the size the caller gives: releasing a buffer with another size than it was asked for
    // leaves InUse off 0, which the check at the end of Read reports.
    static_cast<Memory*>(context)->InUse -= bytes;
    std::free(data);
}

// The source keeps a pointer to memory as its context, so memory must outlive it and stay where it
// is.
WaveSource Source(Memory& memory) {
    return WaveSource{ReadMemory, AllocateMemory, ReleaseMemory, &memory};
}

// Four frames, 16 bytes as 16-bit samples, with both ends of the range among them. The refusals
// that say "holds 4 of" count on this length, so a change here changes those lines too.
const std::vector<std::int16_t> Stereo = {1, -2, 300, -400, 32767, -32768, 5, 6};

// What is left of a read after its buffer is gone: Samples is a copy, so a test can look at it
// freely. After a refusal Channels is 0 and Samples and Conversion are empty, while Line and Peak
// are still filled in.
struct Result {
    bool Accepted;
    std::string Line;
    int Channels;
    std::vector<std::int16_t> Samples;
    std::string Conversion;
    std::uint64_t Peak;
};

// Reads bytes as a file of length bytes (its true length unless given).
Result Read(const Bytes& bytes, std::int64_t length = -1, std::uint64_t memoryLimit = UINT64_MAX) {
    Memory memory{bytes};
    memory.Limit = memoryLimit;
    const WaveSource source = Source(memory);
    WaveSound sound;
    Result result{};
    result.Accepted = ReadWave(
        source, length < 0 ? static_cast<std::int64_t>(bytes.size()) : length, sound, result.Line);
    if (result.Accepted) {
        result.Channels = sound.Channels;
        result.Conversion = sound.Conversion;
        const auto* samples = static_cast<const std::int16_t*>(sound.Data);
        // Frames is widened to size_t before it is multiplied by the channels. The copy has to
        // come before ReleaseWave, which gives the buffer back.
        result.Samples.assign(samples, samples + std::size_t{sound.Frames} *
                                                     static_cast<std::size_t>(sound.Channels));
        ReleaseWave(source, sound);
    } else {
        // A refused read must hand over no buffer, since the caller does not call ReleaseWave for
        // it.
        EXPECT_EQ(sound.Data, nullptr);
    }
    // Checked on both paths: after ReleaseWave for an accepted file, and for a refused one after
    // whatever the reader itself had to give back.
    EXPECT_EQ(memory.InUse, 0u);
    result.Peak = memory.Peak;
    return result;
}

struct Accepted {
    const char* Name;
    Bytes File;
    int Channels;
    std::vector<std::int16_t> Samples;
};

// The format that counts in each case is 16-bit at 44100 Hz, so no conversion comes in and the
// samples must match exactly. The cases differ in how the chunks are laid out, sized and ordered.
TEST(WaveReaderTest, AcceptedLayouts) {
    const Bytes data = SampleBytes(Stereo);
    const Bytes format = Chunk("fmt ", FormatBody(1, 2, 44100, 16));
    Bytes lyingRiff = Riff({format, Chunk("data", data)});
    // Byte 4 is the low byte of the RIFF size, which was 52, so the size now covers no more than
    // the WAVE tag.
    lyingRiff[4] = 4; // a RIFF size far too small
    // A recorder stopped before it wrote the size: the rest of the file, in
    // whole frames.
    auto stopped = [&](std::uint32_t size, const Bytes& tail) {
        // Chunk writes the given size into the header but the whole body after it. The tail is
        // added outside the RIFF size: with 16 bytes of data and a tail of 3, 19 bytes hold 4
        // whole frames and the rest is dropped.
        Bytes file = Riff({format, Chunk("data", data, size)});
        file.insert(file.end(), tail.begin(), tail.end());
        return file;
    };
    // The data's size ends in 0x20: "ata " at the padded place reads as an
    // ID too, but the byte before it is no pad.
    const std::vector<std::int16_t> eight = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // With no pad the next chunk starts at an odd place: as the first chunk, LIST begins at byte
    // 12 and its body ends at 22, so the next tag is at 23 and not at 24.
    const Bytes list = Unpadded("LIST", {1, 2, 3});
    // ds64's size, not the end of the file: a chunk follows the data.
    const Bytes wideData = Chunk("data", data, 0xFFFFFFFF);
    // Taken as sound, these 12 bytes would add three stereo frames, so the case fails if the
    // reader runs on to the end of the file.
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
                         // Zeros follow the 16 bytes of the format and make a body of 49. That
                         // size is odd, so the reader must also step over the pad byte to find the
                         // data.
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

// Samples of 0.25 of full scale in each kind.
Bytes Quarter(int kindBits, bool isFloat, std::size_t samples) {
    Bytes out;
    for (std::size_t i = 0; i < samples; ++i) {
        if (isFloat && kindBits == 32) {
            // 0.25 as a 32-bit float. The 64-bit one below is written low word first, and its low
            // word is 0.
            Put32(out, 0x3E800000);
        } else if (isFloat) {
            Put32(out, 0);
            Put32(out, 0x3FD00000);
        } else if (kindBits == 8) {
            // Unsigned 8-bit samples have their zero at 128, so a quarter of full scale is 128 +
            // 32.
            out.push_back(160);
        } else {
            // The low bytes come first and are 0: none for 16-bit, one for 24-bit, two for 32-bit.
            // The top 16 bits are then 0x2000, which is 8192 of 32768.
            for (int b = 0; b < kindBits / 8 - 2; ++b) {
                out.push_back(0);
            }
            Put16(out, 0x2000);
        }
    }
    return out;
}

// Bits, Float, Channels and Rate repeat what Format holds, because the test makes its data and its
// expected length from them. They must be kept in step with Format by hand. FormatLast puts the
// data chunk ahead of the format.
struct Conversion {
    const char* Line;
    Bytes Format;
    int Bits;
    bool Float;
    int Channels;
    std::uint32_t Rate;
    bool FormatLast = false;
};

// A constant level should stay the same at every rate and in every kind, so the expected sample is
// 8192 throughout and no reference conversion is needed.
TEST(WaveReaderTest, ConvertedLayouts) {
    const std::vector<Conversion> cases = {
        {"  converted from 8000 Hz, 8-bit PCM", FormatBody(1, 1, 8000, 8), 8, false, 1, 8000},
        {"  converted from 48000 Hz, 16-bit PCM", FormatBody(1, 2, 48000, 16), 16, false, 2, 48000},
        {"  converted from 44100 Hz, 24-bit PCM", FormatBody(1, 2, 44100, 24), 24, false, 2, 44100},
        {"  converted from 192000 Hz, 32-bit PCM", FormatBody(1, 1, 192000, 32), 32, false, 1,
         192000},
        {"  converted from 22050 Hz, 32-bit float", FormatBody(3, 2, 22050, 32), 32, true, 2,
         22050},
        {"  converted from 44100 Hz, 64-bit float", FormatBody(3, 1, 44100, 64), 64, true, 1,
         44100},
        {"  converted from 96000 Hz, 24-bit PCM", ExtensibleBody(1, 2, 24, false, 96000), 24, false,
         2, 96000},
        {"  converted from 48000 Hz, 32-bit float", ExtensibleBody(3, 2, 32, false, 48000), 32,
         true, 2, 48000},
        {"  converted from 47999 Hz, 64-bit float", ExtensibleBody(3, 1, 64, false, 47999), 64,
         true, 1, 47999},
        // Read before its format, the data moves to make room.
        {"  converted from 11025 Hz, 8-bit PCM", FormatBody(1, 1, 11025, 8), 8, false, 1, 11025,
         true},
        {"  converted from 44100 Hz, 8-bit PCM", FormatBody(1, 2, 44100, 8), 8, false, 2, 44100,
         true},
    };
    for (const Conversion& c : cases) {
        SCOPED_TRACE(c.Line);
        // A tenth of a second, rounded down: 4799 frames at 47999 Hz.
        const std::uint64_t frames = c.Rate / 10;
        const Bytes data =
            Quarter(c.Bits, c.Float,
                    static_cast<std::size_t>(frames) * static_cast<std::size_t>(c.Channels));
        const Bytes file = c.FormatLast ? Riff({Chunk("data", data), Chunk("fmt ", c.Format)})
                                        : Riff({Chunk("fmt ", c.Format), Chunk("data", data)});
        const Result r = Read(file);
        ASSERT_TRUE(r.Accepted) << r.Line;
        EXPECT_EQ(r.Conversion, c.Line);
        EXPECT_EQ(r.Channels, c.Channels);
        // The output's frames, rounded up so that it reaches the input's end: 4799 frames at 47999
        // Hz come to 4409.2 and give 4410.
        const std::uint64_t out = (frames * 44100 + c.Rate - 1) / c.Rate;
        // Stops the case on a wrong count, as the loop below takes its range from the size.
        ASSERT_EQ(r.Samples.size(), out * static_cast<std::uint64_t>(c.Channels));
        // Away from the ends, where the silence around the sound comes in.
        for (std::size_t i = r.Samples.size() / 4; i < r.Samples.size() * 3 / 4; ++i) {
            ASSERT_NEAR(r.Samples[i], 8192, 1) << i;
        }
        // In place: the larger of the data and the output, and a frame.
        const std::uint64_t larger = std::max<std::uint64_t>(data.size(), 2 * r.Samples.size());
        // For 8-bit mono at 8000 Hz the data is 800 bytes and the output 8820, so the peak may be
        // 8824. Data read ahead of its format is left out, since moving it to new room can hold
        // two buffers at once.
        if (!c.FormatLast) {
            EXPECT_LE(r.Peak, larger + 4);
        }
    }
}

struct Refused {
    Bytes File;
    std::string Line;
};

TEST(WaveReaderTest, RefusedInputsSayWhatWasFoundAndWhatIsNeeded) {
    const Bytes data = Chunk("data", SampleBytes(Stereo));
    // The data chunk is a good one, so the format alone can be the reason for a refusal.
    auto with = [&](const Bytes& format) { return Riff({Chunk("fmt ", format), data}); };
    Bytes notWave = SimpleWave(Stereo);
    // Bytes 8 to 11 hold the form type. The RIFF tag and the chunks stay valid, so the refusal has
    // to come from the type.
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    Bytes shortFormat = FormatBody(1, 2, 44100, 16);
    // Cuts off the last field, the bits per sample. Chunk states the size as 14, so the chunk
    // itself is whole but too short to be a format.
    shortFormat.resize(14);
    const std::string kinds = "  not 8-, 16-, 24- or 32-bit PCM or 32- or 64-bit float (found ";
    const Bytes format = Chunk("fmt ", FormatBody(1, 2, 44100, 16));
    // 0x7FFFFFF0 bytes are 536870908 stereo frames, just under the most a QVS file can hold, so
    // the file is refused as cut short and not as too long.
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
        {with(FormatBody(1, 2, 44100, 12)), kinds + "12-bit PCM)"},
        {with(FormatBody(1, 2, 44100, 64)), kinds + "64-bit PCM)"},
        {with(FormatBody(3, 2, 44100, 16)), kinds + "16-bit float)"},
        {with(ExtensibleBody(1, 2, 20)), kinds + "20-bit PCM)"},
        {with(ExtensibleBody(1, 2, 16, true)), kinds + "an unknown format)"},
        {with(FormatBody(0x11, 2, 44100, 4)), kinds + "IMA ADPCM)"},
        {with(FormatBody(0x1234, 2, 44100, 16)), kinds + "format 0x1234)"},
        {with(FormatBody(1, 6, 44100, 16)), "  not mono or stereo (found 6 channels)"},
        {with(FormatBody(1, 0, 44100, 16)), "  not mono or stereo (found 0 channels)"},
        {with(FormatBody(1, 2, 7999, 16)), "  not 8000 to 192000 Hz (found 7999 Hz)"},
        {with(FormatBody(3, 1, 192001, 32)), "  not 8000 to 192000 Hz (found 192001 Hz)"},
        {with(FormatBody(1, 2, 0, 16)), "  not 8000 to 192000 Hz (found 0 Hz)"},
        // The first field that does not fit is named.
        {with(FormatBody(0x11, 4, 22, 4)), kinds + "IMA ADPCM)"},
        {with(FormatBody(3, 4, 22, 32)), "  not mono or stereo (found 4 channels)"},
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
        // Frames of 6 bytes.
        {Riff({Chunk("fmt ", FormatBody(1, 2, 48000, 24)), Chunk("data", Bytes(60), 66)}),
         "  cut short: holds 10 of the 11 frames its header names"},
        {Riff({Chunk("fmt ", FormatBody(1, 2, 48000, 24)), Chunk("data", Bytes(5))}),
         "  holds no sound (0 frames)"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.Line);
        const Result r = Read(c.File);
        EXPECT_FALSE(r.Accepted);
        EXPECT_EQ(r.Line, c.Line);
    }
}

TEST(WaveReaderTest, LengthLimitOfAQvsFile) {
    // The file claims to be long enough; only the claims are read.
    const Bytes format = Chunk("fmt ", FormatBody(1, 2, 44100, 16));
    // 0x80000000 bytes at 4 a frame are 536870912 frames, one too many. The length passed below is
    // 4 GiB, so the claim fits the file and the data is not found cut short first.
    const Bytes tooLong = Riff({format, Chunk("data", {}, 0x80000000)});
    EXPECT_EQ(Read(tooLong, 1ll << 32).Line,
              "  longer than a QVS file can hold (found 536870912 frames, at most 536870911)");
    // Mono: half the bytes per frame.
    const Bytes monoTooLong =
        Riff({Chunk("fmt ", FormatBody(1, 1, 44100, 16)), Chunk("data", {}, 0x40000002)});
    // 0x40000002 bytes at 2 a frame are 536870913 frames.
    EXPECT_EQ(Read(monoTooLong, 1ll << 32).Line,
              "  longer than a QVS file can hold (found 536870913 frames, at most 536870911)");
    // Sizes that run to the end of the file, and ds64's 64 bits, are tested
    // before any memory is asked for.
    EXPECT_EQ(Read(Riff({format, Chunk("data", {}, 0xFFFFFFFF)}), 1ll << 34, 0).Line,
              "  longer than a QVS file can hold (found 4294967285 frames, at most 536870911)");
    // 2^40 bytes at 4 a frame. The file's true length is far less and the memory limit is 0, yet
    // the line must name the length, not a cut file or missing memory.
    EXPECT_EQ(Read(Wide("RF64", 1ull << 40, {format, Chunk("data", {}, 0xFFFFFFFF)}), -1, 0).Line,
              "  longer than a QVS file can hold (found 274877906944 frames, at most 536870911)");
    // After conversion: 8000 Hz becomes 5.5125 times as many frames.
    EXPECT_EQ(Read(Riff({Chunk("fmt ", FormatBody(1, 1, 8000, 8)), Chunk("data", {}, 0x10000000)}),
                   1ll << 32)
                  .Line,
              "  longer than a QVS file can hold (found 1479750452 frames, at most 536870911)");
    // One frame less passes the test and goes on to ask for its memory.
    Memory memory{Riff({format, Chunk("data", {}, 0x7FFFFFFC)})};
    // 0x7FFFFFFC bytes are 536870911 frames, exactly the most allowed. A limit of 1 MiB refuses
    // their buffer, so the test sees the request made without taking 2 GiB from the host.
    memory.Limit = 1 << 20;
    WaveSound sound;
    std::string line;
    EXPECT_FALSE(ReadWave(Source(memory), 1ll << 32, sound, line));
    EXPECT_EQ(line, "  not enough memory");
}

TEST(WaveReaderTest, FileThatShrankWhileItWasRead) {
    // The length says 24 bytes more than the reads then find.
    const Bytes format = Chunk("fmt ", FormatBody(1, 2, 44100, 16));
    // The header names 40 bytes and 16 are there. With 24 added to the length the claim seems to
    // fit, so the shortfall shows up in a read that returns fewer bytes than asked.
    const Bytes named = Riff({format, Chunk("data", SampleBytes(Stereo), 40)});
    EXPECT_EQ(Read(named, static_cast<std::int64_t>(named.size()) + 24).Line,
              "  cut short: holds 4 of the 10 frames its header names");
    // A size that runs to the end of the file takes what arrived.
    const Bytes toEnd = Riff({format, Chunk("data", SampleBytes(Stereo), 0xFFFFFFFF)});
    // By the length 40 bytes should follow, but 16 arrive. No frame count was promised, so the
    // four frames are accepted.
    const Result r = Read(toEnd, static_cast<std::int64_t>(toEnd.size()) + 24);
    EXPECT_TRUE(r.Accepted) << r.Line;
    EXPECT_EQ(r.Samples, Stereo);
}

TEST(WaveReaderTest, ReadFailures) {
    // Built here and not through Read, which makes its own Memory and has no way to set the
    // failure.
    Memory memory{SimpleWave(Stereo)};
    memory.FailAfterFirstRead = true;
    WaveSound sound;
    std::string line;
    // The first read, of the RIFF header, works; the next one fails.
    EXPECT_FALSE(
        ReadWave(Source(memory), static_cast<std::int64_t>(memory.File.size()), sound, line));
    EXPECT_EQ(line, "  read error");
    // A failed read must give back any room taken before it.
    EXPECT_EQ(memory.InUse, 0u);
}

} // namespace
