/*
 * Shares the frames out among the columns and keeps the lowest and highest sample of each share,
 * both channels together. A WAV shorter than its header counts as no frames and gives zeros
 * throughout.
 */
#include "waveform.h"

#include "little_endian.h"
#include "wave_header.h"

#include <cstdint>
#include <cstring>

namespace web {

using namespace qvs;

bool WaveformPeaks(const ByteBuffer& wave, std::size_t columns, ByteBuffer& peaks) {
    const std::size_t frames =
        wave.Size < wave::WaveHeaderSize ? 0 : (wave.Size - wave::WaveHeaderSize) / 4;
    if (!Resize(peaks, columns * 4)) {
        return false;
    }
    const std::uint8_t* pcm = wave.Data + wave::WaveHeaderSize;
    std::int16_t low = 0;
    std::int16_t high = 0;
    for (std::size_t column = 0; column < columns; ++column) {
        // One column's end is the next one's start, so no frame is lost or counted twice: 10
        // frames in 4 columns split at 0, 2, 5, 7 and 10.
        const std::size_t from = frames * column / columns;
        const std::size_t to = frames * (column + 1) / columns;
        // An empty stretch keeps the previous low and high, or the initial zeros.
        if (from < to) {
            low = INT16_MAX;
            high = INT16_MIN;
        }
        for (std::size_t i = 2 * from; i < 2 * to; ++i) {
            const auto value = static_cast<std::int16_t>(Load16(pcm + 2 * i));
            low = value < low ? value : low;
            high = value > high ? value : high;
        }
        Store16(peaks.Data + 4 * column, static_cast<std::uint16_t>(low));
        Store16(peaks.Data + 4 * column + 2, static_cast<std::uint16_t>(high));
    }
    return true;
}

} // namespace web
