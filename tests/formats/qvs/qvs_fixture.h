#pragma once

// QVS file bytes built field by field for the tests.

#include <cstdint>
#include <vector>

inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

inline void Put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

struct QvsFields {
    std::int32_t DataBytes = 0;
    std::int32_t PcmBytes = 0;
    std::int16_t LeftPredictor = 0;
    std::uint8_t LeftStepIndex = 0;
    std::int16_t RightPredictor = 0;
    std::uint8_t RightStepIndex = 0;
};

// The 24 header bytes (with junk in the uninterpreted ones) and then data.
inline std::vector<std::uint8_t> MakeQvs(const QvsFields& f,
                                         const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out = {'J', 'U', 'N', 'K'};
    Put32(out, static_cast<std::uint32_t>(f.DataBytes));
    Put32(out, static_cast<std::uint32_t>(f.PcmBytes));
    Put32(out, 0xdeadbeef);
    Put16(out, static_cast<std::uint16_t>(f.LeftPredictor));
    out.push_back(f.LeftStepIndex);
    out.push_back(0x5a);
    Put16(out, static_cast<std::uint16_t>(f.RightPredictor));
    out.push_back(f.RightStepIndex);
    out.push_back(0xa5);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A valid file around data.
inline std::vector<std::uint8_t> MakeValidQvs(const std::vector<std::uint8_t>& data,
                                              std::int16_t left = 0, std::int16_t right = 0) {
    QvsFields f;
    f.DataBytes = static_cast<std::int32_t>(data.size());
    f.PcmBytes = 4 * f.DataBytes;
    f.LeftPredictor = left;
    f.RightPredictor = right;
    return MakeQvs(f, data);
}

// The worked example group: every code 1 on the left, every code 9 on the right.
inline const std::vector<std::uint8_t> ExampleGroup = {0x11, 0x11, 0x11, 0x11,
                                                       0x99, 0x99, 0x99, 0x99};
