/*
 * Codes 16-bit samples by choosing, for each channel and frame, the one of sixteen codes that
 * decodes nearest to the sample. Each choice starts from the state the decoder would have reached,
 * so both states carry over from frame to frame and round to round. The writer is started with the
 * opening states, then given the codes in frame order, and finished last; a failure on the way
 * ends the encoding with false.
 */
#include "encoder.h"

#include "ima_adpcm.h"
#include "qvs_writer.h"

#include <memory>
#include <new>

namespace {

// Frames coded per round: a multiple of 8, so only the last round cuts a group.
constexpr std::uint32_t RoundFrames = 4096;

std::int32_t Decoded(const ChannelState& state, unsigned code) {
    ChannelState next = state;
    DecodeNibble(next, code);
    return next.Predictor;
}

unsigned GreedyCode(const ChannelState& state, std::int32_t sample) {
    unsigned best = 0;
    std::int64_t bestError = -1;
    for (unsigned code = 0; code < 16; ++code) {
        // Held and squared in 64 bits: values 65535 apart give 4294836225, too much for 32 signed
        // bits.
        const std::int64_t error = Decoded(state, code) - sample;
        // Strictly less, so errors of 5 and -5 (both 25 squared) leave the lower code chosen.
        if (bestError < 0 || error * error < bestError) {
            best = code;
            bestError = error * error;
        }
    }
    return best;
}

// Samples are interleaved: in stereo, frame 5 of channel 1 is at 5 * 2 + 1 = 11. A mono input has
// no channel 1, so channel 0 is read for both.
std::int32_t Sample(const std::int16_t* samples, int channels, std::uint32_t frame, int channel) {
    return samples[std::size_t{frame} * static_cast<std::size_t>(channels) +
                   static_cast<std::size_t>(channel < channels ? channel : 0)];
}

} // namespace

bool EncodeQvsGreedy(const std::int16_t* samples, std::uint32_t frameCount, int channels,
                     const SoundHeader& headerTemplate, QvsSink sink, void* context,
                     std::int16_t* reconstruction) {
    auto writer = std::unique_ptr<QvsWriter>(new (std::nothrow) QvsWriter);
    if (!writer) {
        return false;
    }
    ChannelState states[2];
    for (int c = 0; c < 2; ++c) {
        // The first sample is the opening predictor; with no frames there is none to read.
        states[c] = {static_cast<std::int16_t>(frameCount > 0 ? Sample(samples, channels, 0, c) : 0),
                     0};
    }
    if (!StartQvs(*writer, headerTemplate, frameCount, states[0], states[1], sink, context,
                  reconstruction)) {
        return false;
    }
    const std::uint32_t zeroFrom[2] = {FirstZeroCode(frameCount, 0), FirstZeroCode(frameCount, 1)};
    std::uint8_t codes[2][RoundFrames];
    for (std::uint32_t start = 0; start < frameCount; start += RoundFrames) {
        // 10000 frames go in rounds of 4096, 4096 and 1808.
        const std::uint32_t count =
            frameCount - start < RoundFrames ? frameCount - start : RoundFrames;
        for (int c = 0; c < 2; ++c) {
            for (std::uint32_t k = 0; k < count; ++k) {
                const std::uint32_t frame = start + k;
                unsigned code = 0;
                if (frame < zeroFrom[c]) {
                    code = GreedyCode(states[c], Sample(samples, channels, frame, c));
                }
                // Forced zero codes are decoded too, since they also move the decoder's state.
                DecodeNibble(states[c], code);
                codes[c][k] = static_cast<std::uint8_t>(code);
            }
        }
        if (!WriteCodes(*writer, codes[0], codes[1], count)) {
            return false;
        }
    }
    return FinishQvs(*writer);
}

bool EncodeQvs(const std::int16_t* samples, std::uint32_t frameCount, int channels,
               const SoundHeader& headerTemplate, QvsSink sink, void* context,
               std::int16_t* reconstruction) {
    // For now the greedy coding; the search replaces it.
    return EncodeQvsGreedy(samples, frameCount, channels, headerTemplate, sink, context,
                           reconstruction);
}
