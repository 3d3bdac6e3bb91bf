// A whole conversion of arbitrary bytes as a WAV file, over the in-memory
// host: either one indented line and no file, or a valid QVS file of exactly
// the frames the file holds at 44100 Hz (with the line of its conversion
// when it was not 16-bit at 44100 Hz), never a temporary file left behind.

#include "fuzz_target.h"

#include "console.h"
#include "convert_wave.h"
#include "encoder.h"
#include "host_fake.h"
#include "little_endian.h"
#include "sound_header.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace qvs;

using namespace sound_host;
using namespace wav2qvs;

namespace {

bool IsId(const std::uint8_t* p) {
    return std::all_of(p, p + 4, [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

// Whether data[at, size) is whole chunks, the last one's pad byte optional.
bool WholeChunks(const std::uint8_t* data, std::size_t at, std::size_t size) {
    if (size - at < 8) {
        return false;
    }
    while (at < size) {
        if (size - at < 8 || !IsId(data + at)) {
            return false;
        }
        const std::uint64_t end = at + 8 + std::uint64_t{Load32(data + at + 4)};
        if (end >= size) {
            return end == size;
        }
        at = static_cast<std::size_t>(end + (end - at) % 2);
    }
    return true;
}

// The frames an acceptable file holds at 44100 Hz, worked out apart from the
// reader: 8- to 32-bit PCM or 32-/64-bit float, 8000 to 192000 Hz; RIFF, RF64
// or BW64 (its data size in ds64), the first format and data
// chunks, a missing pad byte seen by the ID that starts where it should be,
// 0xFFFFFFFF (or 0 after the format, unless whole chunks follow) running to
// the end of the file, any other size cut short refused. -1 when the file is
// not acceptable.
std::int64_t ExpectedFrames(const std::uint8_t* data, std::size_t size, bool& converted) {
    if (size < 12 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        return -1;
    }
    const bool wide = std::memcmp(data, "RF64", 4) == 0 || std::memcmp(data, "BW64", 4) == 0;
    if (!wide && std::memcmp(data, "RIFF", 4) != 0) {
        return -1;
    }
    constexpr std::uint64_t toEnd = UINT64_MAX;
    int channels = 0;
    int sampleBytes = 0;
    std::uint32_t rate = 0;
    bool ds64 = false;
    std::uint64_t ds64Data = toEnd;
    std::int64_t dataBytes = -1;
    std::uint64_t named = 0;
    std::size_t at = 12;
    bool odd = false;
    while (channels == 0 || dataBytes < 0) {
        if (odd && !(at + 8 <= size && IsId(data + at))) {
            ++at;
        }
        if (at + 8 > size) {
            break;
        }
        const std::uint64_t chunkSize = Load32(data + at + 4);
        odd = chunkSize % 2 == 1;
        const std::size_t body = at + 8;
        const std::size_t rest = size - body;
        if (std::memcmp(data + at, "fmt ", 4) == 0 && channels == 0) {
            if (chunkSize < 16 || rest < 16) {
                return -1;
            }
            const std::uint8_t* f = data + body;
            std::uint16_t tag = Load16(f);
            if (tag == 0xFFFE) {
                static const std::uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
                const bool known =
                    chunkSize >= 40 && rest >= 40 && std::memcmp(f + 26, tail, 14) == 0;
                tag = known ? Load16(f + 24) : 0;
            }
            const std::uint16_t count = Load16(f + 2);
            const std::uint16_t bits = Load16(f + 14);
            rate = Load32(f + 4);
            const bool pcm = tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            const bool real = tag == 3 && (bits == 32 || bits == 64);
            if (!(pcm || real) || count < 1 || count > 2 || rate < 8000 || rate > 192000) {
                return -1;
            }
            channels = count;
            sampleBytes = bits / 8;
            converted = !(tag == 1 && bits == 16 && rate == 44100);
        } else if (std::memcmp(data + at, "ds64", 4) == 0 && wide && !ds64 && chunkSize >= 16) {
            if (rest < 16) {
                return -1;
            }
            ds64 = true;
            ds64Data = Load32(data + body + 8) | std::uint64_t{Load32(data + body + 12)} << 32;
            ds64Data = ds64Data == 0 ? toEnd : ds64Data;
        } else if (std::memcmp(data + at, "data", 4) == 0 && dataBytes < 0) {
            const bool zero = chunkSize == 0 && channels != 0;
            named = chunkSize == 0xFFFFFFFF ? (wide ? ds64Data : toEnd) : zero ? toEnd : chunkSize;
            dataBytes = static_cast<std::int64_t>(std::min<std::uint64_t>(named, rest));
            if (zero && WholeChunks(data, body, size)) {
                named = 0;
                dataBytes = 0;
            }
            if (named >= rest) {
                break;
            }
            odd = named % 2 == 1;
            at = body + static_cast<std::size_t>(named);
            continue;
        }
        // In 64 bits: a chunk's claimed size would wrap a 32-bit size_t.
        at = static_cast<std::size_t>(std::min<std::uint64_t>(body + chunkSize, size));
    }
    if (channels == 0 || dataBytes < 0) {
        return -1;
    }
    const auto frameBytes =
        static_cast<std::uint64_t>(sampleBytes) * static_cast<std::uint64_t>(channels);
    const std::uint64_t frames = static_cast<std::uint64_t>(dataBytes) / frameBytes;
    const std::uint64_t claimed = named == toEnd ? frames : named / frameBytes;
    // The frames at 44100 Hz up to the input's end: the first k with
    // k * rate >= claimed * 44100, past the limit when claimed is that large.
    const std::uint64_t out =
        claimed > (1ull << 40) ? UINT64_MAX : (claimed * 44100 + rate - 1) / rate;
    if (frames == 0 || frames < claimed || out > MaxQvsFrames) {
        return -1;
    }
    return static_cast<std::int64_t>(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ResetFake();
    AddFile("in.wav", std::vector<std::uint8_t>(data, data + size));
    ConsoleStart();
    StartBatch();
    const bool written = ConvertWave("in.wav");
    ConsoleFlush();
    const std::string& console = Fake().Console;
    FUZZ_CHECK(Fake().OpenFiles == 0);
    FUZZ_CHECK(Fake().MemoryInUse == 0);
    FUZZ_CHECK(Fake().Held == 0);
    bool converted = false;
    const std::int64_t frames = ExpectedFrames(data, size, converted);
    FUZZ_CHECK(written == (frames >= 0));
    if (!written) {
        FUZZ_CHECK(console.size() > 4 && console.compare(0, 2, "  ") == 0);
        FUZZ_CHECK(console.find("\r\n") == console.size() - 2);
        FUZZ_CHECK(Fake().Files.size() == 1);
        return 0;
    }
    // A converted sound's one line, a sound taken as it is none.
    const std::string from = "  converted from ";
    FUZZ_CHECK(converted ? console.compare(0, from.size(), from) == 0 &&
                               console.find("\r\n") == console.size() - 2
                         : console.empty());
    FUZZ_CHECK(Fake().Files.size() == 2);
    const std::vector<std::uint8_t>& qvs = Fake().Files.at("in.qvs").Bytes;
    FUZZ_CHECK(static_cast<std::int64_t>(qvs.size()) == SoundHeaderSize + frames);
    std::uint8_t head[SoundHeaderSize];
    std::memcpy(head, qvs.data(), sizeof head);
    const SoundHeader header = ParseSoundHeader(head);
    FUZZ_CHECK(IsValidSoundHeader(header, static_cast<std::int64_t>(qvs.size())));
    FUZZ_CHECK(header.DataBytes == frames);
    return 0;
}
