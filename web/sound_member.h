#pragma once
// A member or a loose file taken as a QVS sound, as tambrix takes it.

#include "byte_buffer.h"
#include "sound_header.h"

#include <cstdint>

namespace web {

// The header of a file of length bytes whose first bytes are first
// (available of them); false when it is not a valid QVS file.
bool ReadSound(const std::uint8_t* first, std::size_t available, std::uint64_t length,
               qvs::SoundHeader& header);

// tambrix's output for the QVS file bytes: the 44-byte header, then the
// samples. False when it is not a valid QVS file or there is no room.
bool DecodeToWave(const std::uint8_t* bytes, std::size_t size, ByteBuffer& wave);

// What the page plays: the samples of a WAV file DecodeToWave made, each
// divided by 32768, all the left channel's, then all the right one's.
bool ListenSamples(const ByteBuffer& wave, ByteBuffer& samples);

} // namespace web
