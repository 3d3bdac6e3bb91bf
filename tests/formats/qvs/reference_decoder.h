#pragma once

// The stream decoded the plain way, code by code with DecodeNibble, as the
// unit tests and the fuzz target hold every path of the decoder against: the
// start index above 88 taken as 88, the missing bytes of an incomplete last
// group counting as zero, exactly 2 * bytes samples.

#include "decoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvs {

inline std::vector<std::int16_t> ReferenceDecode(const std::uint8_t* data, std::size_t bytes,
                                                 const SoundHeader& header,
                                                 StreamState* end = nullptr) {
    auto startIndex = [](std::uint8_t index) {
        return static_cast<std::uint8_t>(index > MaxStepIndex ? MaxStepIndex : index);
    };
    ChannelState left{header.LeftPredictor, startIndex(header.LeftStepIndex)};
    ChannelState right{header.RightPredictor, startIndex(header.RightStepIndex)};
    std::vector<std::int16_t> out;
    out.reserve(2 * bytes + 16);
    for (std::size_t group = 0; group < bytes; group += 8) {
        std::uint32_t leftWord = 0;
        std::uint32_t rightWord = 0;
        for (std::size_t b = 4; b-- > 0;) {
            leftWord = leftWord << 8 | (group + b < bytes ? data[group + b] : 0u);
            rightWord = rightWord << 8 | (group + 4 + b < bytes ? data[group + 4 + b] : 0u);
        }
        for (unsigned k = 0; k < 8; ++k) {
            DecodeNibble(left, (leftWord >> (4 * k)) & 15);
            out.push_back(left.Predictor);
            DecodeNibble(right, (rightWord >> (4 * k)) & 15);
            out.push_back(right.Predictor);
        }
    }
    out.resize(2 * bytes);
    if (end != nullptr) {
        *end = {left, right};
    }
    return out;
}

inline std::vector<std::int16_t> ReferenceDecode(const std::vector<std::uint8_t>& data,
                                                 const SoundHeader& header,
                                                 StreamState* end = nullptr) {
    return ReferenceDecode(data.data(), data.size(), header, end);
}

} // namespace qvs
