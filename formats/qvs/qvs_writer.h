#pragma once

#include "encoder.h"
#include "ima_adpcm.h"

#include <cstddef>
#include <cstdint>

namespace qvs {

// Lays chosen codes out as QVS data and hands it to the sink in pieces.
struct QvsWriter {
    QvsSink Sink;
    void* Context;
    std::uint32_t FrameCount;
    std::uint32_t FramesDone;
    // The codes decoded again from the encoder's start states, so the
    // reconstruction shows what the encoder chose, zeros it had to take included.
    ChannelState Left;
    ChannelState Right;
    std::int16_t* Reconstruction;
    std::size_t Used;
    std::uint8_t Buffer[1 << 16];
};

// The first frame whose code of channel (0 left, 1 right) lies beyond the
// data and reads as zero: the last group of a frame count that is not a
// multiple of 8 holds only its first bytes, and the right word is its second half.
std::uint32_t FirstZeroCode(std::uint32_t frameCount, int channel);

// Sends the header with these start states and sets the writer up.
bool StartQvs(QvsWriter& writer, const SoundHeader& headerTemplate, std::uint32_t frameCount,
              ChannelState left, ChannelState right, QvsSink sink, void* context,
              std::int16_t* reconstruction);

// Adds the codes of the next count frames (a multiple of 8 except at the end).
bool WriteCodes(QvsWriter& writer, const std::uint8_t* left, const std::uint8_t* right,
                std::uint32_t count);

// Hands the rest of the buffer to the sink.
bool FinishQvs(QvsWriter& writer);

} // namespace qvs
