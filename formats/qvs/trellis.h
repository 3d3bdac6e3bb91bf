#pragma once

#include "ima_adpcm.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qvs {

// How wide the search looks. The defaults are what wav2qvs uses; the
// benchmarks try others.
struct SearchParams {
    int Width = 96;             // paths kept from one frame to the next, 2 or more
    int Candidates = 4;         // codes tried from each path, the nearest ones: 1 to 4
    std::uint32_t Round = 4096; // frames between decisions, a multiple of 8
    // Paths at one step index whose predictors lie within the step shifted
    // right by this are taken as one, the cheaper kept: near twins waste room.
    int NearShift = 6; // 0 to 15
    // Before attacks, paths whose step is far too small also try the codes
    // beyond the nearest ones.
    bool FarCodes = true;
};

// One channel's search; its workings are trellis.cpp's own.
struct ChannelSearch;

void FreeSearch(ChannelSearch* search);

using SearchOwner = std::unique_ptr<ChannelSearch, void (*)(ChannelSearch*)>;

// Sets up the search over frameCount samples, stride apart from samples on.
// Frames from zeroFrom on take code 0, for they read as zero. Mono: the right
// channel carries the same codes up to copyZeroFrom and reads zeros from
// there, and the search weighs its error too. False when memory could not be had.
bool StartSearch(SearchOwner& search, const SearchParams& params, const std::int16_t* samples,
                 std::size_t stride, std::uint32_t frameCount, std::uint32_t zeroFrom, bool mono,
                 std::uint32_t copyZeroFrom);

// Frames between decisions, as the search took params.Round.
std::uint32_t SearchRound(const ChannelSearch& search);

// Codes the frames up to until (a round's end, or the stream's), then decides
// what can be decided: returns how many codes DecidedCodes now holds, those
// of the frames after the ones decided before.
std::uint32_t AdvanceSearch(ChannelSearch& search, std::uint32_t until);

const std::uint8_t* DecidedCodes(const ChannelSearch& search);

// The header state of the channel, once the search has chosen it.
bool KnownStart(const ChannelSearch& search, ChannelState& start);

} // namespace qvs
