#pragma once

// A WAV file's samples of any size and rate brought to what the encoder
// takes, 16-bit at 44100 Hz, in the room they were read into.

#include <cstdint>

namespace wave {

enum class SampleKind { Unsigned8, Signed16, Signed24, Signed32, Float32, Float64 };

// How a data chunk's samples lie: their kind, the channels (interleaved)
// and the rate.
struct SampleLayout {
    SampleKind Kind = SampleKind::Signed16;
    int Channels = 2;
    std::uint32_t Rate = 44100;
};

constexpr std::uint32_t LowestRate = 8000;
constexpr std::uint32_t HighestRate = 192000;

int SampleBytes(SampleKind kind);

// Whether the samples are already what the encoder takes.
bool NeedsConversion(const SampleLayout& layout);

// The frames at 44100 Hz that frames at layout's rate become: every output
// frame k stands at k / 44100 s, so those before the input's end,
// ceil(frames * 44100 / rate); saturating at UINT64_MAX.
std::uint64_t ConvertedFrames(const SampleLayout& layout, std::uint64_t frames);

// The room to leave before the input's first byte, so that the 16-bit output
// written from the room's start never overtakes the input still to be read:
// 0 when the output is no larger than the input.
std::uint64_t ConversionLead(const SampleLayout& layout, std::uint64_t frames);

// Converts frames frames of layout, at room + lead, into the 16-bit samples
// at 44100 Hz at room's start (ConvertedFrames of them per channel,
// interleaved, host byte order), rounded once to nearest, ties away from
// zero; those beyond full scale are clipped and counted in clipped. lead is
// at least ConversionLead.
void ConvertInPlace(std::uint8_t* room, std::uint64_t lead, const SampleLayout& layout,
                    std::uint64_t frames, std::uint64_t& clipped);

} // namespace wave
