#include "encoder.h"

#include "greedy.h"
#include "ima_adpcm.h"
#include "qvs_writer.h"
#include "trellis.h"

#include <cassert>
#include <cstring>
#include <memory>
#include <new>

namespace qvs {

namespace {

// Frames coded per round: a multiple of 8, so only the last round cuts a group.
constexpr std::uint32_t RoundFrames = 4096;

std::int32_t Sample(const std::int16_t* samples, int channels, std::uint32_t frame, int channel) {
    return samples[std::size_t{frame} * static_cast<std::size_t>(channels) +
                   static_cast<std::size_t>(channel < channels ? channel : 0)];
}

} // namespace

bool EncodeQvsGreedy(const std::int16_t* samples, std::uint32_t frameCount, int channels,
                     const SoundHeader& headerTemplate, QvsSink sink, void* context,
                     std::int16_t* reconstruction) {
    auto writer = std::unique_ptr<QvsWriter>(new (std::nothrow) QvsWriter);
    if (!writer) {
        return false;
    }
    ChannelState states[2];
    for (int c = 0; c < 2; ++c) {
        states[c] = {
            static_cast<std::int16_t>(frameCount > 0 ? Sample(samples, channels, 0, c) : 0), 0};
    }
    if (!StartQvs(*writer, headerTemplate, frameCount, states[0], states[1], sink, context,
                  reconstruction)) {
        return false;
    }
    const std::uint32_t zeroFrom[2] = {FirstZeroCode(frameCount, 0), FirstZeroCode(frameCount, 1)};
    std::uint8_t codes[2][RoundFrames];
    for (std::uint32_t start = 0; start < frameCount; start += RoundFrames) {
        const std::uint32_t count =
            frameCount - start < RoundFrames ? frameCount - start : RoundFrames;
        for (int c = 0; c < 2; ++c) {
            for (std::uint32_t k = 0; k < count; ++k) {
                const std::uint32_t frame = start + k;
                unsigned code = 0;
                if (frame < zeroFrom[c]) {
                    code = GreedyCode(states[c], Sample(samples, channels, frame, c));
                }
                DecodeNibble(states[c], code);
                codes[c][k] = static_cast<std::uint8_t>(code);
            }
        }
        if (!WriteCodes(*writer, codes[0], codes[1], count)) {
            return false;
        }
    }
    return FinishQvs(*writer);
}

namespace {

// Rounds a channel's search goes on for between two meetings of the
// channels: the writer takes both channels' codes of a frame at once. Long
// (about 3 s of sound), for the two channels' work evens out over a long
// stretch and not over a short one; the codes held meanwhile stay small.
constexpr std::uint32_t StretchRounds = 32;

// One channel's part of a stretch: its search runs on to the stretch's end,
// and the codes decided meanwhile gather in Codes.
struct Stretch {
    ChannelSearch* Search;
    std::uint32_t FrameCount;
    std::uint32_t Until;   // the last round's end reached so far
    std::uint8_t* Codes;   // room for StretchRounds + 1 rounds
    std::uint32_t Decided; // codes in Codes
};

void RunStretch(void* argument) {
    Stretch& w = *static_cast<Stretch*>(argument);
    const std::uint32_t round = SearchRound(*w.Search);
    w.Decided = 0;
    for (std::uint32_t r = 0; r < StretchRounds && (r == 0 || w.Until < w.FrameCount); ++r) {
        w.Until = w.FrameCount - w.Until < round ? w.FrameCount : w.Until + round;
        const std::uint32_t decided = AdvanceSearch(*w.Search, w.Until);
        std::memcpy(w.Codes + w.Decided, DecidedCodes(*w.Search), decided);
        w.Decided += decided;
    }
}

// Starts channel c's search; first is its first sample, stride apart.
bool StartChannel(SearchOwner& search, const SearchParams& params, const std::int16_t* samples,
                  std::uint32_t frameCount, int channels, int c, bool copy) {
    // An empty input may come without a buffer: no offset from null.
    const std::int16_t* first = frameCount == 0 ? samples : samples + (channels == 2 ? c : 0);
    return StartSearch(search, params, first, static_cast<std::size_t>(channels), frameCount,
                       FirstZeroCode(frameCount, c), copy, FirstZeroCode(frameCount, 1));
}

void RunInTurn(void (*task)(void*), void* first, void* second) {
    task(first);
    task(second);
}

} // namespace

bool EncodeQvsWith(const SearchParams& params, const std::int16_t* samples,
                   std::uint32_t frameCount, int channels, const SoundHeader& headerTemplate,
                   QvsSink sink, void* context, std::int16_t* reconstruction, PairRunner runPair) {
    auto writer = std::unique_ptr<QvsWriter>(new (std::nothrow) QvsWriter);
    if (!writer) {
        return false;
    }
    SearchOwner searches[2] = {{nullptr, &FreeSearch}, {nullptr, &FreeSearch}};
    const std::uint32_t zeroFrom[2] = {FirstZeroCode(frameCount, 0), FirstZeroCode(frameCount, 1)};
    // Mono: one search whose codes both channels carry, but for the right
    // channel's zeros at the end. Where those start at the first frame the
    // right channel shares nothing and is searched on its own.
    const bool copy = channels == 1 && zeroFrom[1] > 0;
    const int searchCount = copy ? 1 : 2;
    for (int c = 0; c < searchCount; ++c) {
        if (!StartChannel(searches[c], params, samples, frameCount, channels, c, copy)) {
            return false;
        }
    }
    const std::size_t room = std::size_t{StretchRounds + 1} * SearchRound(*searches[0]);
    // Both channels' codes of a stretch; mono's right channel is the copy.
    std::unique_ptr<std::uint8_t[]> codes(new (std::nothrow) std::uint8_t[2 * room]);
    if (!codes) {
        return false;
    }
    Stretch stretches[2];
    for (int c = 0; c < 2; ++c) {
        stretches[c] = {searches[c < searchCount ? c : 0].get(), frameCount, 0,
                        codes.get() + static_cast<std::size_t>(c) * room, 0};
    }
    bool started = false;
    std::uint32_t done = 0;
    do {
        if (copy) {
            RunStretch(&stretches[0]);
        } else {
            (runPair != nullptr ? runPair : &RunInTurn)(&RunStretch, &stretches[0], &stretches[1]);
        }
        // The searches share their rounds, so they decide the same frames.
        assert(copy || stretches[0].Decided == stretches[1].Decided);
        const std::uint32_t decided = stretches[0].Decided;
        const std::uint8_t* left = stretches[0].Codes;
        std::uint8_t* right = stretches[1].Codes;
        if (copy) {
            for (std::uint32_t k = 0; k < decided; ++k) {
                right[k] = done + k < zeroFrom[1] ? left[k] : 0;
            }
        }
        ChannelState leftStart{};
        if (!started && KnownStart(*searches[0], leftStart)) {
            ChannelState rightStart = leftStart;
            [[maybe_unused]] const bool rightKnown = copy || KnownStart(*searches[1], rightStart);
            assert(rightKnown);
            if (!StartQvs(*writer, headerTemplate, frameCount, leftStart, rightStart, sink, context,
                          reconstruction)) {
                return false;
            }
            started = true;
        }
        if (decided > 0 && !WriteCodes(*writer, left, right, decided)) {
            return false;
        }
        // Here done frames of frameCount are in the file.
        done += decided;
    } while (stretches[0].Until < frameCount);
    return FinishQvs(*writer);
}

bool EncodeQvsChannel(const std::int16_t* samples, std::uint32_t frameCount, int channel,
                      CodeSink sink, void* context, ChannelState& start) {
    SearchOwner search{nullptr, &FreeSearch};
    if (!StartChannel(search, SearchParams{}, samples, frameCount, 2, channel, false)) {
        return false;
    }
    const std::size_t room = std::size_t{StretchRounds + 1} * SearchRound(*search);
    std::unique_ptr<std::uint8_t[]> codes(new (std::nothrow) std::uint8_t[room]);
    if (!codes) {
        return false;
    }
    // The stretches EncodeQvsWith runs, one channel's half of each.
    Stretch stretch{search.get(), frameCount, 0, codes.get(), 0};
    do {
        RunStretch(&stretch);
        if (stretch.Decided > 0 && !sink(context, stretch.Codes, stretch.Decided)) {
            return false;
        }
    } while (stretch.Until < frameCount);
    [[maybe_unused]] const bool known = KnownStart(*search, start);
    assert(known);
    return true;
}

bool JoinQvs(const std::uint8_t* left, const std::uint8_t* right, ChannelState leftStart,
             ChannelState rightStart, std::uint32_t frameCount, const SoundHeader& headerTemplate,
             QvsSink sink, void* context, std::int16_t* reconstruction) {
    auto writer = std::unique_ptr<QvsWriter>(new (std::nothrow) QvsWriter);
    return writer &&
           StartQvs(*writer, headerTemplate, frameCount, leftStart, rightStart, sink, context,
                    reconstruction) &&
           (frameCount == 0 || WriteCodes(*writer, left, right, frameCount)) &&
           FinishQvs(*writer);
}

bool EncodeQvsInPair(PairRunner runPair, const std::int16_t* samples, std::uint32_t frameCount,
                     int channels, const SoundHeader& headerTemplate, QvsSink sink, void* context,
                     std::int16_t* reconstruction) {
    return EncodeQvsWith(SearchParams{}, samples, frameCount, channels, headerTemplate, sink,
                         context, reconstruction, runPair);
}

bool EncodeQvs(const std::int16_t* samples, std::uint32_t frameCount, int channels,
               const SoundHeader& headerTemplate, QvsSink sink, void* context,
               std::int16_t* reconstruction) {
    return EncodeQvsWith(SearchParams{}, samples, frameCount, channels, headerTemplate, sink,
                         context, reconstruction);
}

} // namespace qvs
