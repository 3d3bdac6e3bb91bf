#pragma once

// WAV files built chunk by chunk for the tests.

#include "qvs_fixture.h"

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A chunk: its tag, its size (the body's unless given) and body, and the pad
// byte after an odd body.
inline Bytes Chunk(const std::string& tag, const Bytes& body, std::int64_t size = -1) {
    Bytes out(tag.begin(), tag.end());
    Put32(out,
          static_cast<std::uint32_t>(size < 0 ? static_cast<std::int64_t>(body.size()) : size));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2 == 1) {
        out.push_back(0);
    }
    return out;
}

// A chunk written without the pad byte its odd body needs.
inline Bytes Unpadded(const std::string& tag, const Bytes& body) {
    Bytes out = Chunk(tag, body);
    if (body.size() % 2 == 1) {
        out.pop_back();
    }
    return out;
}

inline Bytes FormatBody(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                        std::uint16_t bits) {
    Bytes out;
    Put16(out, tag);
    Put16(out, channels);
    Put32(out, rate);
    Put32(out, rate * channels * bits / 8);
    Put16(out, static_cast<std::uint16_t>(channels * bits / 8));
    Put16(out, bits);
    return out;
}

// WAVE_FORMAT_EXTENSIBLE around a sub-format code (1 PCM, 3 float); another
// family's GUID when foreign.
inline Bytes ExtensibleBody(std::uint16_t subFormat, std::uint16_t channels, std::uint16_t bits,
                            bool foreign = false, std::uint32_t rate = 44100) {
    Bytes out = FormatBody(0xFFFE, channels, rate, bits);
    Put16(out, 22);
    Put16(out, bits);
    Put32(out, channels == 1 ? 0x4 : 0x3);
    Put16(out, subFormat);
    const Bytes tail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    out.insert(out.end(), tail.begin(), tail.end());
    if (foreign) {
        out.back() ^= 0xFF;
    }
    return out;
}

inline Bytes SampleBytes(const std::vector<std::int16_t>& samples) {
    Bytes out;
    for (std::int16_t s : samples) {
        Put16(out, static_cast<std::uint16_t>(s));
    }
    return out;
}

// RIFF/WAVE around the chunks; the RIFF size fits them.
inline Bytes Riff(const std::vector<Bytes>& chunks) {
    Bytes body = {'W', 'A', 'V', 'E'};
    for (const Bytes& c : chunks) {
        body.insert(body.end(), c.begin(), c.end());
    }
    Bytes out = {'R', 'I', 'F', 'F'};
    Put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// RF64 or BW64 around the chunks: the RIFF size 0xFFFFFFFF, then a ds64
// chunk with 64-bit sizes, the data's given.
inline Bytes Wide(const std::string& id, std::uint64_t dataSize, const std::vector<Bytes>& chunks) {
    Bytes ds64;
    std::uint64_t riffSize = 4 + 8 + 28;
    for (const Bytes& c : chunks) {
        riffSize += c.size();
    }
    for (std::uint64_t value : {riffSize, dataSize, std::uint64_t{0}}) {
        Put32(ds64, static_cast<std::uint32_t>(value));
        Put32(ds64, static_cast<std::uint32_t>(value >> 32));
    }
    Put32(ds64, 0); // no table of other chunks' sizes
    Bytes out(id.begin(), id.end());
    Put32(out, 0xFFFFFFFF);
    out.insert(out.end(), {'W', 'A', 'V', 'E'});
    const Bytes first = Chunk("ds64", ds64);
    out.insert(out.end(), first.begin(), first.end());
    for (const Bytes& c : chunks) {
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

// The usual file: a format chunk, then the data.
inline Bytes SimpleWave(const std::vector<std::int16_t>& samples, std::uint16_t channels = 2) {
    return Riff(
        {Chunk("fmt ", FormatBody(1, channels, 44100, 16)), Chunk("data", SampleBytes(samples))});
}
