#include "wave_reader.h"

#include "encoder.h"
#include "little_endian.h"
#include "sample_conversion.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace wave {

using namespace qvs;

namespace {

constexpr std::uint16_t FormatPcm = 1;
constexpr std::uint16_t FormatFloat = 3;
constexpr std::uint16_t FormatExtensible = 0xFFFE;

// A WAVE_FORMAT_EXTENSIBLE sub-format is a GUID whose first two bytes are
// the format code and whose other fourteen are these.
constexpr std::uint8_t SubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The file read in order from its start; Left is what it still holds.
struct Reader {
    const WaveSource& Source;
    std::uint64_t Left;
    bool Failed = false;
};

// Reads count bytes; false when the file ends first or the read fails.
bool ReadBytes(Reader& reader, void* buffer, std::uint64_t count) {
    std::uint64_t got = 0;
    if (!reader.Source.Read(reader.Source.Context, buffer, count, got)) {
        reader.Failed = true;
        return false;
    }
    reader.Left = got < reader.Left ? reader.Left - got : 0;
    return got == count;
}

// Four printable ASCII characters, as every chunk ID is.
bool IsChunkId(const std::uint8_t* id) {
    for (int i = 0; i < 4; ++i) {
        if (id[i] < 0x20 || id[i] > 0x7E) {
            return false;
        }
    }
    return true;
}

// The next chunk's header. After an odd-sized chunk its pad byte should come
// first, but some writers leave it out: a byte other than zero where the pad
// belongs that begins a plausible ID is taken for the next header's start.
// Zero is never part of an ID, so a true pad is never taken for one.
bool ReadChunkHeader(Reader& reader, std::uint8_t (&header)[8], bool afterOdd) {
    if (!ReadBytes(reader, header, sizeof header)) {
        return false;
    }
    if (!afterOdd || IsChunkId(header)) {
        return true;
    }
    std::memmove(header, header + 1, 7);
    return ReadBytes(reader, header + 7, 1);
}

// Whether bytes are one or more chunks that end with them (the last one's
// pad byte may be missing).
bool IsChunkChain(const std::uint8_t* bytes, std::uint64_t count) {
    if (count < 8) {
        return false;
    }
    while (count >= 8 && IsChunkId(bytes)) {
        const std::uint32_t size = Load32(bytes + 4);
        if (count - 8 <= size) {
            return count - 8 == size;
        }
        // Here size + 1 still fits, pad byte and all.
        const std::uint64_t step = 8u + std::uint64_t{size} + (size & 1);
        bytes += step;
        count -= step;
    }
    return count == 0;
}

bool SkipBytes(Reader& reader, std::uint64_t count) {
    std::uint8_t scratch[16384];
    while (count > 0) {
        const std::uint64_t part = count < sizeof scratch ? count : sizeof scratch;
        if (!ReadBytes(reader, scratch, part)) {
            return false;
        }
        count -= part;
    }
    return true;
}

// The fields of a format chunk this reader looks at.
struct WaveFormat {
    bool Found = false;
    std::uint16_t Tag = 0; // the sub-format's code for WAVE_FORMAT_EXTENSIBLE
    bool KnownTag = true;  // false for a sub-format GUID of another family
    std::uint16_t Channels = 0;
    std::uint32_t Rate = 0;
    std::uint16_t Bits = 0;
};

WaveFormat ParseFormat(const std::uint8_t* body, std::uint32_t size) {
    WaveFormat format;
    format.Found = true;
    format.Tag = Load16(body);
    format.Channels = Load16(body + 2);
    format.Rate = Load32(body + 4);
    format.Bits = Load16(body + 14);
    if (format.Tag == FormatExtensible) {
        format.KnownTag =
            size >= 40 && std::memcmp(body + 26, SubFormatTail, sizeof SubFormatTail) == 0;
        if (format.KnownTag) {
            format.Tag = Load16(body + 24);
        }
    }
    return format;
}

std::string Encoding(const WaveFormat& format) {
    const std::string bits = std::to_string(format.Bits) + "-bit ";
    if (!format.KnownTag) {
        return "an unknown format";
    }
    switch (format.Tag) {
    case FormatPcm:
        return bits + "PCM";
    case FormatFloat:
        return bits + "float";
    case 0x0002:
        return "ADPCM";
    case 0x0006:
        return "A-law";
    case 0x0007:
        return "mu-law";
    case 0x0011:
        return "IMA ADPCM";
    case 0x0055:
        return "MP3";
    default:
        char text[32];
        std::snprintf(text, sizeof text, "format 0x%04X", unsigned{format.Tag});
        return text;
    }
}

// The kind of samples the format holds; false for one that is not taken.
bool KindOf(const WaveFormat& format, SampleKind& kind) {
    if (!format.KnownTag) {
        return false;
    }
    if (format.Tag == FormatPcm) {
        switch (format.Bits) {
        case 8:
            kind = SampleKind::Unsigned8;
            return true;
        case 16:
            kind = SampleKind::Signed16;
            return true;
        case 24:
            kind = SampleKind::Signed24;
            return true;
        case 32:
            kind = SampleKind::Signed32;
            return true;
        default:
            return false;
        }
    }
    if (format.Tag == FormatFloat && (format.Bits == 32 || format.Bits == 64)) {
        kind = format.Bits == 32 ? SampleKind::Float32 : SampleKind::Float64;
        return true;
    }
    return false;
}

// The line for a format that will not do, empty for one that does: the
// first field that does not fit.
std::string FormatRefusal(const WaveFormat& format) {
    SampleKind kind = SampleKind::Signed16;
    if (!KindOf(format, kind)) {
        return "  not 8-, 16-, 24- or 32-bit PCM or 32- or 64-bit float (found " +
               Encoding(format) + ")";
    }
    if (format.Channels != 1 && format.Channels != 2) {
        return "  not mono or stereo (found " + std::to_string(format.Channels) + " channels)";
    }
    if (format.Rate < LowestRate || format.Rate > HighestRate) {
        return "  not 8000 to 192000 Hz (found " + std::to_string(format.Rate) + " Hz)";
    }
    return std::string();
}

SampleLayout LayoutOf(const WaveFormat& format) {
    SampleLayout layout;
    KindOf(format, layout.Kind);
    layout.Channels = format.Channels;
    layout.Rate = format.Rate;
    return layout;
}

std::uint64_t FrameBytes(const SampleLayout& layout) {
    return static_cast<std::uint64_t>(SampleBytes(layout.Kind)) *
           static_cast<std::uint64_t>(layout.Channels);
}

// The line of a converted sound: what it was, and what was clipped.
std::string ConversionLine(const WaveFormat& format, std::uint64_t clipped) {
    std::string line =
        "  converted from " + std::to_string(format.Rate) + " Hz, " + Encoding(format);
    if (clipped > 0) {
        line +=
            ", " + std::to_string(clipped) + (clipped == 1 ? " sample" : " samples") + " clipped";
    }
    return line;
}

std::string TooLong(std::uint64_t frames) {
    return "  longer than a QVS file can hold (found " + std::to_string(frames) +
           " frames, at most " + std::to_string(MaxQvsFrames) + ")";
}

std::string CutShort(std::uint64_t held, std::uint64_t named) {
    return "  cut short: holds " + std::to_string(held) + " of the " + std::to_string(named) +
           " frames its header names";
}

void ToHostOrder(std::uint8_t* bytes, std::uint64_t count) {
    if constexpr (std::endian::native == std::endian::big) {
        for (std::uint64_t i = 0; i + 1 < count; i += 2) {
            const std::uint8_t low = bytes[i];
            bytes[i] = bytes[i + 1];
            bytes[i + 1] = low;
        }
    }
}

bool Refuse(const WaveSource& source, WaveSound& sound, std::string& line,
            const std::string& why) {
    ReleaseWave(source, sound);
    line = why;
    return false;
}

} // namespace

void ReleaseWave(const WaveSource& source, WaveSound& sound) {
    if (sound.Data != nullptr) {
        source.Release(source.Context, sound.Data, sound.Bytes);
    }
    sound = WaveSound{};
}

bool ReadWave(const WaveSource& source, std::int64_t length, WaveSound& sound,
              std::string& line) {
    sound = WaveSound{};
    Reader reader{source, length > 0 ? static_cast<std::uint64_t>(length) : 0};
    std::uint8_t riff[12];
    const bool read = ReadBytes(reader, riff, sizeof riff);
    // RF64 and BW64 are RIFF with 64-bit sizes in a ds64 chunk.
    const bool wide =
        read && (std::memcmp(riff, "RF64", 4) == 0 || std::memcmp(riff, "BW64", 4) == 0);
    if (!read || !(wide || std::memcmp(riff, "RIFF", 4) == 0) ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return Refuse(source, sound, line, reader.Failed ? "  read error" : "  not a WAV file");
    }
    // The RIFF size is not trusted: a stopped recording leaves it short or
    // wrong. The chunks run to the end of the file.
    WaveFormat format;
    bool haveData = false;
    std::uint64_t dataBytes = 0;
    // What the data chunk's size names; ToEnd for a placeholder.
    constexpr std::uint64_t ToEnd = UINT64_MAX;
    std::uint64_t named = 0;
    bool haveWide = false;
    std::uint64_t wideDataSize = ToEnd; // from ds64, when there is one
    bool afterOdd = false;
    // The room left before the data for its conversion.
    std::uint64_t lead = 0;
    std::uint8_t chunk[8];
    while (!(format.Found && haveData) && ReadChunkHeader(reader, chunk, afterOdd)) {
        const std::uint32_t size = Load32(chunk + 4);
        afterOdd = (size & 1) != 0;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !format.Found) {
            // The fields needed, also from a chunk the end of the file cuts.
            std::uint8_t body[40] = {};
            std::uint64_t part = size < sizeof body ? size : sizeof body;
            part = part < reader.Left ? part : reader.Left;
            if (part < 16 || !ReadBytes(reader, body, part)) {
                break;
            }
            format = ParseFormat(body, static_cast<std::uint32_t>(part));
            std::string refusal = FormatRefusal(format);
            if (!refusal.empty()) {
                return Refuse(source, sound, line, refusal);
            }
            if (!haveData && !SkipBytes(reader, size - part)) {
                break;
            }
        } else if (std::memcmp(chunk, "ds64", 4) == 0 && wide && !haveWide && size >= 16) {
            // The RIFF size, then the data size; the rest is not needed.
            std::uint8_t body[16];
            if (!ReadBytes(reader, body, sizeof body) || !SkipBytes(reader, size - 16u)) {
                break;
            }
            haveWide = true;
            wideDataSize = std::uint64_t{Load32(body + 8)} | std::uint64_t{Load32(body + 12)} << 32;
            // A recorder that was stopped leaves the zero it began with.
            if (wideDataSize == 0) {
                wideDataSize = ToEnd;
            }
        } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
            // A recorder writes 0 or 0xFFFFFFFF until it is stopped, and the
            // data after the format chunk: such a size runs to the end of the
            // file. A 0 before the format chunk is an empty chunk.
            const bool zero = size == 0 && format.Found;
            named = size;
            if (size == 0xFFFFFFFF) {
                named = wide ? wideDataSize : ToEnd;
            } else if (zero) {
                named = ToEnd;
            }
            dataBytes = named < reader.Left ? named : reader.Left;
            // Known before the data is read when the format chunk comes first,
            // as it nearly always does; so is the room a conversion needs
            // before the data.
            if (format.Found) {
                const SampleLayout layout = LayoutOf(format);
                const std::uint64_t frameBytes = FrameBytes(layout);
                const std::uint64_t frames = (named == ToEnd ? dataBytes : named) / frameBytes;
                const std::uint64_t converted = ConvertedFrames(layout, frames);
                if (converted > MaxQvsFrames) {
                    return Refuse(source, sound, line, TooLong(converted));
                }
                if (dataBytes / frameBytes < frames) {
                    return Refuse(source, sound, line, CutShort(dataBytes / frameBytes, frames));
                }
                lead = NeedsConversion(layout) ? ConversionLead(layout, frames) : 0;
            }
            if (!source.Allocate(source.Context, lead + dataBytes, sound.Data)) {
                sound.Data = nullptr;
                return Refuse(source, sound, line, "  not enough memory");
            }
            sound.Bytes = lead + dataBytes;
            std::uint64_t got = 0;
            if (!source.Read(source.Context, static_cast<std::uint8_t*>(sound.Data) + lead,
                             dataBytes, got)) {
                return Refuse(source, sound, line, "  read error");
            }
            // A file that shrank while it was read keeps what arrived.
            dataBytes = got;
            // A 0 followed by nothing but whole chunks was an empty chunk.
            if (zero && IsChunkChain(static_cast<const std::uint8_t*>(sound.Data) + lead, got)) {
                named = 0;
                dataBytes = 0;
            }
            reader.Left = reader.Left > got ? reader.Left - got : 0;
            haveData = true;
            if (!format.Found && (named == ToEnd || got < named)) {
                break;
            }
            // The pad follows the size the data has, which ds64 may give.
            afterOdd = (named & 1) != 0;
        } else if (!SkipBytes(reader, size)) {
            break;
        }
    }
    if (reader.Failed) {
        return Refuse(source, sound, line, "  read error");
    }
    if (!format.Found) {
        return Refuse(source, sound, line, "  not a WAV file (no format chunk)");
    }
    if (!haveData) {
        return Refuse(source, sound, line, "  not a WAV file (no data chunk)");
    }
    const SampleLayout layout = LayoutOf(format);
    const std::uint64_t frameBytes = FrameBytes(layout);
    const std::uint64_t frames = dataBytes / frameBytes;
    const std::uint64_t converted = ConvertedFrames(layout, frames);
    if (converted > MaxQvsFrames) {
        return Refuse(source, sound, line, TooLong(converted));
    }
    // A file that shrank while it was read.
    if (named != ToEnd && frames < named / frameBytes) {
        return Refuse(source, sound, line, CutShort(frames, named / frameBytes));
    }
    if (frames == 0) {
        return Refuse(source, sound, line, "  holds no sound (0 frames)");
    }
    sound.Channels = format.Channels;
    sound.Frames = static_cast<std::uint32_t>(converted);
    if (!NeedsConversion(layout)) {
        ToHostOrder(static_cast<std::uint8_t*>(sound.Data), frames * frameBytes);
        return true;
    }
    // Data read before its format has no room before it yet: it moves.
    const std::uint64_t needed = ConversionLead(layout, frames);
    if (needed > lead) {
        void* room = nullptr;
        if (!source.Allocate(source.Context, needed + dataBytes, room)) {
            return Refuse(source, sound, line, "  not enough memory");
        }
        std::memcpy(static_cast<std::uint8_t*>(room) + needed,
                    static_cast<const std::uint8_t*>(sound.Data) + lead,
                    static_cast<std::size_t>(dataBytes));
        source.Release(source.Context, sound.Data, sound.Bytes);
        sound.Data = room;
        sound.Bytes = needed + dataBytes;
        lead = needed;
    }
    std::uint64_t clipped = 0;
    ConvertInPlace(static_cast<std::uint8_t*>(sound.Data), lead, layout, frames, clipped);
    sound.Conversion = ConversionLine(format, clipped);
    return true;
}

} // namespace wave
