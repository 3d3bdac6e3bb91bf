#pragma once
// A WAV file coded into a QVS member as wav2qvs codes it beside the
// original: the original's uninterpreted header bytes carried over, and an
// unedited sound leaving the original as it is.

#include "byte_buffer.h"
#include "ima_adpcm.h"
#include "sound_header.h"
#include "wave_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace web {

// Called as the coded frames come out; the page turns it into its bar.
using CodingProgress = void (*)(std::uint32_t framesDone, std::uint32_t frames);

struct PutBackResult {
    ByteBuffer Qvs;         // the new member
    bool Unchanged = false; // the original decodes to the WAV's samples: Qvs is empty
    std::uint32_t Frames = 0;
    // Signal to noise ratio of what tambrix decodes from Qvs against the
    // WAV's samples, in dB; negative when they are the same.
    double SnrDb = -1;
    std::string Line; // why not, in wav2qvs's words
};

// Codes the WAV file's bytes; original is the member it replaces, or null
// (size 0) for a new file, whose uninterpreted bytes are zero. False with
// Line when wav2qvs would write nothing.
bool PutBack(const std::uint8_t* wav, std::size_t wavSize, const std::uint8_t* original,
             std::size_t originalSize, CodingProgress progress, PutBackResult& result);

// A stereo sound coded by two workers, a channel each: each calls
// PutBackChannel with the same bytes (the right one needs no original),
// the left one then JoinPutBack with the right one's codes, which gives
// PutBack's result. What a worker keeps between the two calls:
struct ChannelCoding {
    qvs::SoundHeader Header{};
    wave::WaveSound Sound; // the WAV's samples, on the C library's heap
    ByteBuffer Codes;      // the channel's code of each frame
    qvs::ChannelState Start{};
};

// True with the channel's codes, or with PutBack's answer in result when
// there is nothing to code (Unchanged); false with PutBack's Line. progress
// counts the channel's frames.
bool PutBackChannel(const std::uint8_t* wav, std::size_t wavSize, const std::uint8_t* original,
                    std::size_t originalSize, int channel, CodingProgress progress,
                    ChannelCoding& coding, PutBackResult& result);

// The file of the left channel's coding and the right channel's codes, as
// PutBack would have coded it; gives coding's memory back.
bool JoinPutBack(ChannelCoding& left, const std::uint8_t* rightCodes, qvs::ChannelState rightStart,
                 PutBackResult& result);

void ReleaseCoding(ChannelCoding& coding);

} // namespace web
