#pragma once

// 16-bit PCM WAV files as sox and ffmpeg write them, for the benchmark tools
// only (wav2qvs has its own reader): the chunks are walked, the fmt chunk's
// format is taken as it is.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct WavSamples {
    int Channels = 0;
    std::vector<std::int16_t> Samples; // interleaved
};

inline bool ReadWav(const std::string& path, WavSamples& wav) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    std::fclose(file);
    auto load32 = [&](std::size_t at) {
        return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
               std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
    };
    if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF") {
        return false;
    }
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                             bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
        std::size_t size = load32(at + 4);
        at += 8;
        if (size > bytes.size() - at) {
            size = bytes.size() - at;
        }
        if (id == "fmt " && size >= 16) {
            wav.Channels = bytes[at + 2] | bytes[at + 3] << 8;
        } else if (id == "data" && wav.Channels > 0) {
            wav.Samples.resize(size / 2);
            for (std::size_t i = 0; i < wav.Samples.size(); ++i) {
                wav.Samples[i] = static_cast<std::int16_t>(bytes[at + 2 * i] | bytes[at + 2 * i + 1] << 8);
            }
            return true;
        }
        at += size + (size & 1);
    }
    return false;
}
