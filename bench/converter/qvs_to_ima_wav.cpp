// Wraps the data of a QVS file as an IMA ADPCM WAV file (format tag 0x11) in
// blocks of 32768 bytes, so another decoder can be timed on the same codes.
// Each block starts with the decoder state of both channels at that point; its
// data is 4-byte chunks per channel alternating, the same interleave as the
// QVS groups, so the data bytes are copied unchanged.
//
//     qvs_to_ima_wav IN.qvs OUT.wav

#include "decoder.h"
#include "sound_header.h"
#include "whole_file.h"

#include <cstdio>
#include <cstring>
#include <vector>

using namespace qvs;

namespace {

// Reads the header and all code bytes into memory, builds the complete WAV image in one byte
// vector and writes it out at the end. The header's predictors and step indices seed two channel
// states. For each block, main stores both states, appends the data and only then runs DecodeBlock
// over that data, which brings the states to where the next block starts. Decoding before the
// states were stored would put the block's end state at its beginning.
constexpr std::uint32_t BlockBytes = 32768;
constexpr std::uint32_t BlockData = BlockBytes - 8;
// Counted per channel: 32760 data bytes hold 65520 codes, 32760 for each of the two channels, and
// the stored predictor is one sample more.
constexpr std::uint32_t SamplesPerBlock = BlockData + 1;

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

// Advances both states over one block and keeps no samples. Bytes 0 to 3 go to the left, 4 to 7 to
// the right, 8 to 11 to the left again, low nibble first. BlockData is a multiple of 8, so
// counting from zero in each block keeps the channels in step.
void DecodeBlock(const std::uint8_t* data, std::size_t bytes, ChannelState& left,
                 ChannelState& right) {
    for (std::size_t i = 0; i < bytes; ++i) {
        ChannelState& state = (i / 4) % 2 == 0 ? left : right;
        DecodeNibble(state, data[i] & 15u);
        DecodeNibble(state, data[i] >> 4);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qvs_to_ima_wav IN.qvs OUT.wav\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::uint8_t headerBytes[SoundHeaderSize];
    if (std::fread(headerBytes, 1, sizeof headerBytes, in) != sizeof headerBytes) {
        std::fprintf(stderr, "%s: short header\n", argv[1]);
        return 1;
    }
    SoundHeader header = ParseSoundHeader(headerBytes);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(header.DataBytes));
    if (std::fread(data.data(), 1, data.size(), in) != data.size() || data.size() % 8 != 0) {
        std::fprintf(stderr, "%s: data missing or not whole groups\n", argv[1]);
        return 1;
    }
    std::fclose(in);

    // Rounds up, so a partial last block counts: 32768 data bytes need 2 blocks.
    std::size_t blocks = (data.size() + BlockData - 1) / BlockData;
    std::size_t dataChunk = data.size() + 8 * blocks;
    std::vector<std::uint8_t> out;
    out.reserve(dataChunk + 64);
    PutTag(out, "RIFF");
    // The sum is the WAVE tag, the fmt chunk (8 + 20), the fact chunk (8 + 4), the data chunk's
    // header and its contents.
    Put32(out, static_cast<std::uint32_t>(4 + 28 + 12 + 8 + dataChunk));
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 20);
    Put16(out, 0x11);
    Put16(out, 2);
    Put32(out, 44100);
    // Multiplying first keeps the precision, and 1445068800 still fits 32 bits; the quotient is
    // 44109.
    Put32(out, 44100 * BlockBytes / SamplesPerBlock);
    Put16(out, static_cast<std::uint16_t>(BlockBytes));
    Put16(out, 4);
    // Two extension bytes follow, the samples per block, which is why the fmt chunk has 20 bytes.
    Put16(out, 2);
    Put16(out, static_cast<std::uint16_t>(SamplesPerBlock));
    PutTag(out, "fact");
    Put32(out, 4);
    // Samples per channel: a data byte holds two codes shared between two channels, so 16 bytes
    // give 16, plus one stored predictor for each block.
    Put32(out, static_cast<std::uint32_t>(blocks + 2 * data.size() / 2));
    PutTag(out, "data");
    Put32(out, static_cast<std::uint32_t>(dataChunk));

    // 88 is the last valid step index; a larger one from the header would index past the step
    // table.
    ChannelState left{header.LeftPredictor,
                      header.LeftStepIndex > 88 ? std::uint8_t{88} : header.LeftStepIndex};
    ChannelState right{header.RightPredictor,
                       header.RightStepIndex > 88 ? std::uint8_t{88} : header.RightStepIndex};
    for (std::size_t at = 0; at < data.size(); at += BlockData) {
        std::size_t bytes = data.size() - at < BlockData ? data.size() - at : BlockData;
        for (const ChannelState* state : {&left, &right}) {
            Put16(out, static_cast<std::uint16_t>(state->Predictor));
            out.push_back(state->StepIndex);
            out.push_back(0);
        }
        out.insert(out.end(), data.begin() + static_cast<long>(at),
                   data.begin() + static_cast<long>(at + bytes));
        DecodeBlock(data.data() + at, bytes, left, right);
    }

    return WriteWholeFile(argv[2], out) ? 0 : 1;
}
