/*
 * Packs two channels' codes into groups of eight frames, four bytes of left codes then four of
 * right, and passes them to the sink through a buffer. StartQvs must come first, since it sends
 * the header and resets the writer; WriteCodes may then run repeatedly, and FinishQvs flushes what
 * remains.
 */
#include "qvs_writer.h"

namespace qvs {

std::uint32_t FirstZeroCode(std::uint32_t frameCount, int channel) {
    const std::uint32_t rest = frameCount % 8;
    // The left word comes first, so a cut group still holds its left codes. With 13 frames, rest
    // is 5 and one right byte survives, carrying two codes: the right channel's result is 13 - 5 +
    // 2 = 10.
    if (channel == 0 || rest == 0) {
        return frameCount;
    }
    // Right code k of the last group lies in byte 4 + k / 2.
    return frameCount - rest + (rest > 4 ? 2 * (rest - 4) : 0);
}

bool StartQvs(QvsWriter& writer, const SoundHeader& headerTemplate, std::uint32_t frameCount,
              ChannelState left, ChannelState right, QvsSink sink, void* context,
              std::int16_t* reconstruction) {
    SoundHeader header = headerTemplate;
    header.DataBytes = static_cast<std::int32_t>(frameCount);
    // Stays positive up to MaxQvsFrames: 4 * 0x1FFFFFFF is 0x7FFFFFFC.
    header.PcmBytes = static_cast<std::int32_t>(4 * frameCount);
    header.LeftPredictor = left.Predictor;
    header.LeftStepIndex = left.StepIndex;
    header.RightPredictor = right.Predictor;
    header.RightStepIndex = right.StepIndex;
    std::uint8_t bytes[SoundHeaderSize];
    WriteSoundHeader(header, bytes);
    writer.Sink = sink;
    writer.Context = context;
    writer.FrameCount = frameCount;
    writer.FramesDone = 0;
    writer.Left = left;
    writer.Right = right;
    writer.Reconstruction = reconstruction;
    writer.Used = 0;
    return sink(context, bytes, sizeof bytes);
}

bool WriteCodes(QvsWriter& writer, const std::uint8_t* left, const std::uint8_t* right,
                std::uint32_t count) {
    for (std::uint32_t g = 0; g < count; g += 8) {
        // Flushing before the group is built leaves room for all eight bytes.
        if (writer.Used + 8 > sizeof writer.Buffer) {
            if (!writer.Sink(writer.Context, writer.Buffer, writer.Used)) {
                return false;
            }
            writer.Used = 0;
        }
        const std::uint32_t frames = count - g < 8 ? count - g : 8;
        std::uint8_t group[8] = {};
        for (std::uint32_t k = 0; k < frames; ++k) {
            // The earlier frame takes the low nibble: codes 3 then 10 make 0xA3. A code above 15
            // would spill into its neighbour.
            const unsigned shift = 4 * (k & 1);
            group[k / 2] = static_cast<std::uint8_t>(group[k / 2] | left[g + k] << shift);
            group[4 + k / 2] = static_cast<std::uint8_t>(group[4 + k / 2] | right[g + k] << shift);
            DecodeNibble(writer.Left, left[g + k]);
            DecodeNibble(writer.Right, right[g + k]);
            if (writer.Reconstruction != nullptr) {
                std::int16_t* out = writer.Reconstruction + 2 * std::size_t{writer.FramesDone + k};
                out[0] = writer.Left.Predictor;
                out[1] = writer.Right.Predictor;
            }
        }
        // A cut group keeps as many bytes as it has frames.
        for (std::uint32_t b = 0; b < frames; ++b) {
            writer.Buffer[writer.Used + b] = group[b];
        }
        writer.Used += frames;
        writer.FramesDone += frames;
    }
    return true;
}

bool FinishQvs(QvsWriter& writer) {
    // An empty buffer counts as success without calling the sink.
    return writer.Used == 0 || writer.Sink(writer.Context, writer.Buffer, writer.Used);
}

} // namespace qvs
