#pragma once

#include "ima_adpcm.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// How wide the search looks. The defaults are what wav2qvs uses; the
// benchmarks try others.
struct SearchParams {
    int Width = 64;             // paths kept from one frame to the next, 2 or more
    int Candidates = 4;         // codes tried from each path, the nearest ones: 1 to 4
    std::uint32_t Round = 4096; // frames between decisions, a multiple of 8
    // Paths at one step index whose predictors lie within the step shifted
    // right by this are taken as one, the cheaper kept: near twins waste room.
    int NearShift = 6; // 0 to 15
};

// Paths kept at any one step index: fewer keeps room for other step sizes,
// whose variety matters as much as the number of paths.
inline constexpr int PerIndex = 3;

// The next frame's best paths at one step index; a cost of ~0 marks a free place.
struct Bucket {
    std::int32_t Predictor[PerIndex];
    std::uint64_t Cost[PerIndex];
    std::uint16_t Trace[PerIndex];
    std::uint16_t Origin[PerIndex];
};

// The search over one channel's decoder states. Paths that reach the same
// state, or nearly, are merged; the codes of a round are decided once the
// next round is done, from the best path then, and paths that disagree with
// them dropped, so memory does not grow with the stream.
struct ChannelSearch {
    SearchParams Params;
    const std::int16_t* Samples; // this channel's first sample
    std::size_t Stride;          // samples from one frame to the next
    std::uint32_t FrameCount;
    std::uint32_t ZeroFrom; // frames from here on take code 0 (they read as zero)
    // Mono: frames before CopyZeroFrom count twice, for the right channel
    // carries the same codes; from there the right channel reads zeros, whose
    // error is added to each path when it gets there.
    std::uint32_t CopyZeroFrom;
    bool Mono;

    std::uint32_t Frame;     // the next frame to code
    std::uint32_t Committed; // frames whose codes are decided
    bool StartKnown;
    ChannelState Start;

    // The paths, flat; the first is always greedy coding's.
    int Count;
    std::unique_ptr<std::int32_t[]> Predictor;
    std::unique_ptr<std::int32_t[]> Index;
    std::unique_ptr<std::uint64_t[]> Cost;
    std::unique_ptr<std::uint16_t[]> Origin; // the path's position at the last decision
    // Per frame of the last two rounds and path: where it came from (low 12
    // bits) and its code (high 4).
    std::unique_ptr<std::uint16_t[]> Trace;

    // Candidates of the next frame, filed by step index; then the best of each.
    std::unique_ptr<std::uint64_t[]> ChildKey;
    std::unique_ptr<std::uint16_t[]> ChildTrace;
    std::unique_ptr<Bucket[]> Next;
    std::int32_t Near[MaxStepIndex + 1];      // predictors this close count as one
    std::unique_ptr<std::uint64_t[]> Scratch; // the costs, to find the Width-th

    // The header states from which the first frame's code reaches the first
    // sample at step index j.
    ChannelState Seed[MaxStepIndex + 1];

    std::unique_ptr<std::uint8_t[]> Codes; // decided codes handed out, up to two rounds
};

// Sets the search up; false when memory could not be had.
bool StartSearch(ChannelSearch& search, const SearchParams& params, const std::int16_t* samples,
                 std::size_t stride, std::uint32_t frameCount, std::uint32_t zeroFrom, bool mono,
                 std::uint32_t copyZeroFrom);

// Codes the frames up to until (a round's end, or the stream's), then decides
// what can be decided: returns how many codes it put in search.Codes, those
// of the frames from the previous search.Committed on. Once search.StartKnown,
// search.Start holds the header state.
std::uint32_t AdvanceSearch(ChannelSearch& search, std::uint32_t until);
