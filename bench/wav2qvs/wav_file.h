#pragma once

// 16-bit PCM WAV files as sox and ffmpeg write them, for the benchmark tools
// only (wav2qvs has its own reader): the chunks are walked, the fmt chunk's
// format is taken as it is, and the samples are read straight into place so
// that the memory figure counts the input once.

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
    auto load32 = [](const std::uint8_t* p) {
        return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
               std::uint32_t{p[3]} << 24;
    };
    std::uint8_t riff[12];
    bool ok = std::fread(riff, 1, 12, file) == 12 && std::string(riff, riff + 4) == "RIFF";
    while (ok) {
        std::uint8_t chunk[8];
        if (std::fread(chunk, 1, 8, file) != 8) {
            ok = false;
            break;
        }
        const std::string id(chunk, chunk + 4);
        const std::uint32_t size = load32(chunk + 4);
        if (id == "data" && wav.Channels > 0) {
            wav.Samples.resize(size / 2);
            wav.Samples.resize(std::fread(wav.Samples.data(), 2, wav.Samples.size(), file));
            for (std::int16_t& sample : wav.Samples) {
                const auto* b = reinterpret_cast<const std::uint8_t*>(&sample);
                sample = static_cast<std::int16_t>(b[0] | b[1] << 8);
            }
            break;
        }
        std::vector<std::uint8_t> body(size + (size & 1));
        if (std::fread(body.data(), 1, body.size(), file) != body.size()) {
            ok = false;
        } else if (id == "fmt " && size >= 16) {
            wav.Channels = body[2] | body[3] << 8;
        }
    }
    std::fclose(file);
    return ok && wav.Channels > 0;
}
