#pragma once
// A WAV file coded into a QVS member as wav2qvs codes it beside the
// original: the original's uninterpreted header bytes carried over, and an
// unedited sound leaving the original as it is.

#include "byte_buffer.h"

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

} // namespace web
