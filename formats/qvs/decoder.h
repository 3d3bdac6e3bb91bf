#pragma once

#include "ima_adpcm.h"
#include "sound_header.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qvs {

// Decodes header.DataBytes bytes of data into 2 * DataBytes samples, left and
// right interleaved. The missing bytes of an incomplete last group count as
// zero; nothing beyond the data is read and nothing beyond the samples written.
void DecodeStream(const std::uint8_t* data, std::int16_t* samples, const SoundHeader& header);

// Both channels' states where one slice of a stream ends and the next begins.
struct StreamState {
    ChannelState Left;
    ChannelState Right;
};

// The state a stream starts from: the header's predictors and step indices,
// an index above 88 taken as 88.
StreamState StreamStart(const SoundHeader& header);

// Decodes bytes of data into 2 * bytes samples, as DecodeStream does, going on
// from state and leaving in it the state the next slice starts from. Every
// slice but the stream's last holds whole groups (a multiple of 8 bytes); the
// last may end with the incomplete last group, after which state is spent.
void DecodeSlice(const std::uint8_t* data, std::size_t bytes, std::int16_t* samples,
                 StreamState& state);

} // namespace qvs
