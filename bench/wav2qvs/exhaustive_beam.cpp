// The yardstick for wav2qvs's search, never shipped: a slow beam that tries
// every one of the sixteen codes from every path, keeps at most PER paths per
// step index (identical states once) and WIDTH in all, minimises the squared
// error through the decoder's clamps, and starts as the search does (the
// first sample exactly at every step index a header state reaches).
//   exhaustive_beam [--per N] [--width N] IN.wav [OUT.qvs]
// prints the signal-to-noise ratio of its coding against the input in dB; OUT
// gets the file, for tambrix to check. The whole trace is kept: for a few
// seconds of sound only.

#include "encoder.h"
#include "ima_adpcm.h"
#include "qvs_writer.h"
#include "wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace qvs;

namespace {

// Search runs a beam over one channel: each kept path is extended by the allowed codes, the
// results go into one bucket per step index, and the best of all buckets become the next frame's
// paths. A trace table records each survivor's parent and code, and the codes are read back from
// it, last frame first. main searches the channels side by side, passes both codings to the QVS
// writer and measures the writer's reconstruction against the input.
constexpr int Indices = MaxStepIndex + 1;

// A candidate coding up to the current frame: its summed squared error, the decoder state it ends
// in and the link to its parent. Its earlier codes are reachable only through the trace table.
struct Path {
    std::uint64_t Cost;
    std::int32_t Predictor;
    std::int32_t Index;
    // The parent has 12 bits, enough for positions 0 to 4095. Parent 300 with code 9 is stored as
    // 4809.
    std::uint16_t Trace; // parent << 4 | code
};

// Index and predictor break ties in cost, so the choice between different states does not depend
// on the order they were found in.
bool Before(const Path& a, const Path& b) {
    if (a.Cost != b.Cost) {
        return a.Cost < b.Cost;
    }
    if (a.Index != b.Index) {
        return a.Index < b.Index;
    }
    return a.Predictor < b.Predictor;
}

// main accepts a Per of at least 1 and a Width of 89 to 4096. The lower limit leaves room in a
// trace row for one starting path per step index, the upper keeps a parent within the 12 bits of
// Path::Trace.
struct Beam {
    int Per = 6;
    int Width = 256;
};

// Start is the decoder state before the first code; Codes has one entry per frame.
struct Result {
    ChannelState Start{};
    std::vector<std::uint8_t> Codes;
};

// One channel: samples stride apart, codes from zeroFrom on read as 0.
void Search(const Beam& beam, const std::int16_t* samples, std::size_t stride, std::uint32_t frames,
            std::uint32_t zeroFrom, Result& result) {
    result.Codes.assign(frames, 0);
    if (frames == 0) {
        return;
    }
    const auto width = static_cast<std::size_t>(beam.Width);
    // One row of width entries per frame: 44100 frames at width 256 take about 22.6 MB for a
    // channel.
    std::vector<std::uint16_t> trace(std::size_t{frames} * width);
    std::vector<Path> paths;
    ChannelState seed[Indices];
    // The first frame: the sample exactly at every step index a header state
    // reaches with an allowed code, from the smallest step that does.
    const std::int32_t x0 = samples[0];
    for (int j = 0; j < Indices; ++j) {
        int bestFrom = -1;
        std::int32_t bestDiff = 0;
        unsigned bestCode = 0;
        // When even the first code has to read as 0, only code 0 is tried.
        for (unsigned code = 0; code < (zeroFrom > 0 ? 16u : 1u); ++code) {
            for (int from = 0; from < Indices; ++from) {
                if (std::clamp(from + IndexTable[code], 0, MaxStepIndex) != j) {
                    continue;
                }
                // The header predictor has to be x0 - diff for the first code to land on x0, and
                // it must fit 16 bits: x0 = 32760 with diff = -20 would need 32780 and is passed
                // over.
                const std::int32_t diff =
                    CodeDifference(StepTable[static_cast<std::size_t>(from)], code);
                if (x0 - diff < -32768 || x0 - diff > 32767) {
                    continue;
                }
                if (bestFrom < 0 || std::abs(diff) < std::abs(bestDiff)) {
                    bestFrom = from;
                    bestDiff = diff;
                    bestCode = code;
                }
            }
        }
        if (bestFrom >= 0) {
            // Stored before the push, while paths.size() is still the new path's position, so seed
            // n belongs to path n.
            seed[paths.size()] = {static_cast<std::int16_t>(x0 - bestDiff),
                                  static_cast<std::uint8_t>(bestFrom)};
            paths.push_back({0, x0, j, static_cast<std::uint16_t>(bestCode)});
        }
    }
    // Frame 0's entries name the seed they start from.
    for (std::size_t n = 0; n < paths.size(); ++n) {
        trace[n] = static_cast<std::uint16_t>(n << 4 | paths[n].Trace);
    }
    const auto per = static_cast<std::size_t>(beam.Per);
    // Each step index owns a slice of per entries, sorted best first; only the first filled[index]
    // of them are valid in the current frame.
    std::vector<Path> buckets(Indices * per);
    std::vector<std::size_t> filled(Indices);
    std::vector<Path> next;
    for (std::uint32_t frame = 1; frame < frames; ++frame) {
        const std::int32_t x = samples[std::size_t{frame} * stride];
        std::fill(filled.begin(), filled.end(), 0);
        const unsigned codes = frame < zeroFrom ? 16 : 1;
        for (std::size_t n = 0; n < paths.size(); ++n) {
            const Path& p = paths[n];
            for (unsigned code = 0; code < codes; ++code) {
                const std::int32_t predictor = std::clamp(
                    p.Predictor +
                        CodeDifference(StepTable[static_cast<std::size_t>(p.Index)], code),
                    -32768, 32767);
                const std::int32_t index = std::clamp(p.Index + IndexTable[code], 0, MaxStepIndex);
                // The error can reach 65535, whose square does not fit a signed 32-bit integer.
                const std::int64_t e = x - predictor;
                const Path c{p.Cost + static_cast<std::uint64_t>(e * e), predictor, index,
                             static_cast<std::uint16_t>(n << 4 | code)};
                Path* bucket = &buckets[static_cast<std::size_t>(index) * per];
                std::size_t& count = filled[static_cast<std::size_t>(index)];
                // The last entry is the worst, so a full bucket can turn c away without a scan.
                if (count == per && !Before(c, bucket[per - 1])) {
                    continue;
                }
                std::size_t at = count;
                // Every path in a bucket has the same step index, so an equal predictor means an
                // identical decoder state. Such paths have the same future, and only the cheaper
                // is worth keeping.
                for (std::size_t k = 0; k < count; ++k) {
                    if (bucket[k].Predictor == predictor) {
                        at = k;
                        break;
                    }
                }
                if (at < count) {
                    if (!Before(c, bucket[at])) {
                        continue;
                    }
                } else if (count < per) {
                    at = count++;
                } else {
                    // A new state in a full bucket replaces the worst entry, which the first test
                    // showed to come after c.
                    at = per - 1;
                }
                bucket[at] = c;
                // c is better than what it replaced or was added at the end, so it can only need
                // to move forward.
                for (; at > 0 && Before(bucket[at], bucket[at - 1]); --at) {
                    std::swap(bucket[at], bucket[at - 1]);
                }
            }
        }
        next.clear();
        for (std::size_t b = 0; b < Indices; ++b) {
            next.insert(next.end(), buckets.begin() + static_cast<std::ptrdiff_t>(b * per),
                        buckets.begin() + static_cast<std::ptrdiff_t>(b * per + filled[b]));
        }
        // With the defaults, 89 buckets of 6 can hold 534 paths for 256 places. The survivors end
        // up unsorted, which is fine because the trace refers to positions, not ranks.
        if (next.size() > width) {
            std::nth_element(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(width - 1),
                             next.end(), Before);
            next.resize(width);
        }
        // Written after the cut: position n in this row must be the position in paths that the
        // next frame stores as parent.
        std::uint16_t* row = &trace[std::size_t{frame} * width];
        for (std::size_t n = 0; n < next.size(); ++n) {
            row[n] = next[n].Trace;
        }
        paths.swap(next);
    }
    std::size_t position = static_cast<std::size_t>(
        std::min_element(paths.begin(), paths.end(), Before) - paths.begin());
    // Each entry gives this frame's code and the position in the row before: 4809 yields code 9
    // and position 300. After frame 0 the position is the number of the seed.
    for (std::uint32_t frame = frames; frame-- > 0;) {
        const std::uint16_t entry = trace[std::size_t{frame} * width + position];
        result.Codes[frame] = static_cast<std::uint8_t>(entry & 15);
        position = entry >> 4;
    }
    result.Start = seed[position];
}

// Without OUT the stream is null; the bytes are then dropped and reported as written, so the
// coding can still be measured.
bool Write(void* context, const std::uint8_t* bytes, std::size_t count) {
    auto* file = static_cast<std::FILE*>(context);
    return file == nullptr || std::fwrite(bytes, 1, count, file) == count;
}

} // namespace

int main(int argc, char** argv) {
    Beam beam;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--per" || arg == "--width") && i + 1 < argc) {
            (arg == "--per" ? beam.Per : beam.Width) = std::atoi(argv[++i]);
        } else {
            paths.push_back(arg);
        }
    }
    WavSamples wav;
    // The tests run left to right, so paths[0] is read only if it exists and the file is opened
    // only when the options are in range.
    if (paths.empty() || paths.size() > 2 || beam.Per < 1 || beam.Width < Indices ||
        beam.Width > 4096 || !ReadWav(paths[0], wav) || wav.Channels < 1 || wav.Channels > 2) {
        std::fprintf(stderr, "usage: exhaustive_beam [--per N] [--width N] IN.wav [OUT.qvs] "
                             "(16-bit mono or stereo; width 89 to 4096)\n");
        return 2;
    }
    const auto frames =
        static_cast<std::uint32_t>(wav.Samples.size() / static_cast<std::size_t>(wav.Channels));
    // A mono file's two channels carry one coding here; the bench set is stereo.
    Result results[2];
    const auto stride = static_cast<std::size_t>(wav.Channels);
    // The threads share only data they read, and each writes its own Result, so no lock is needed.
    // For mono this thread does nothing.
    std::thread right([&] {
        if (wav.Channels == 2) {
            Search(beam, wav.Samples.data() + 1, stride, frames, FirstZeroCode(frames, 1),
                   results[1]);
        }
    });
    // A mono search keeps to channel 1's bound, as its codes are also used for the right channel.
    Search(beam, wav.Samples.data(), stride, frames,
           wav.Channels == 2 ? FirstZeroCode(frames, 0) : FirstZeroCode(frames, 1), results[0]);
    // results[1] may not be touched before this join.
    right.join();
    if (wav.Channels == 1) {
        results[1] = results[0];
        for (std::uint32_t k = FirstZeroCode(frames, 1); k < frames; ++k) {
            results[1].Codes[k] = 0;
        }
    }
    std::FILE* out = paths.size() == 2 ? std::fopen(paths[1].c_str(), "wb") : nullptr;
    if (paths.size() == 2 && out == nullptr) {
        std::fprintf(stderr, "exhaustive_beam: cannot create %s\n", paths[1].c_str());
        return 1;
    }
    std::vector<std::int16_t> decoded(2 * std::size_t{frames});
    auto writer = std::make_unique<QvsWriter>();
    // Each step runs only if the one before succeeded; decoded receives the reconstruction, left
    // and right alternating.
    bool ok = StartQvs(*writer, SoundHeader{}, frames, results[0].Start, results[1].Start, Write,
                       out, decoded.data()) &&
              WriteCodes(*writer, results[0].Codes.data(), results[1].Codes.data(), frames) &&
              FinishQvs(*writer);
    if (out != nullptr) {
        // fclose stands first so that the file is closed even if writing failed.
        ok = std::fclose(out) == 0 && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "exhaustive_beam: writing failed\n");
        return 1;
    }
    double signal = 0;
    double noise = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const double x = wav.Samples[i / 2 * stride + (wav.Channels == 2 ? i % 2 : 0)];
        signal += x * x;
        noise += (x - decoded[i]) * (x - decoded[i]);
    }
    std::printf("%.2f\n", 10 * std::log10(signal / (noise > 0 ? noise : 1)));
    return 0;
}
