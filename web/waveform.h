#pragma once
// The small picture of a sound in its row: for each column of pixels the
// lowest and highest sample of either channel in its stretch of time.

#include "byte_buffer.h"

#include <cstddef>

namespace web {

// Two 16-bit values a column, lowest first, over the samples of a WAV file
// DecodeToWave made; columns without a frame of their own repeat the last.
bool WaveformPeaks(const ByteBuffer& wave, std::size_t columns, ByteBuffer& peaks);

} // namespace web
