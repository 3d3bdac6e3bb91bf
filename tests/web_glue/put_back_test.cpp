#include "put_back.h"
#include "sound_member.h"
#include "wave_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace web;

namespace {

// A short stereo sound, not silence, so that its coding is not trivial.
std::vector<std::int16_t> Tone(std::size_t frames) {
    std::vector<std::int16_t> samples;
    for (std::size_t k = 0; k < frames; ++k) {
        const double x = 8000 * std::sin(0.05 * static_cast<double>(k));
        samples.push_back(static_cast<std::int16_t>(x));
        samples.push_back(static_cast<std::int16_t>(-x / 2));
    }
    return samples;
}

// The same samples as 24-bit PCM at 44100 Hz: converted back to 16 bits
// exactly, but converted all the same.
Bytes As24Bit(const std::vector<std::int16_t>& samples) {
    Bytes data;
    for (const std::int16_t s : samples) {
        const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(s) * 256);
        data.push_back(static_cast<std::uint8_t>(bits));
        data.push_back(static_cast<std::uint8_t>(bits >> 8));
        data.push_back(static_cast<std::uint8_t>(bits >> 16));
    }
    return Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 24)), Chunk("data", data)});
}

// The QVS file the page makes of samples, and the 16-bit WAV of what it
// decodes to, an unedited export of the original.
void CodeOriginal(const std::vector<std::int16_t>& samples, Bytes& qvs, Bytes& decoded) {
    const Bytes wav = SimpleWave(samples);
    PutBackResult result;
    ASSERT_TRUE(PutBack(wav.data(), wav.size(), nullptr, 0, nullptr, result));
    qvs.assign(result.Qvs.Data, result.Qvs.Data + result.Qvs.Size);
    Release(result.Qvs);
    ByteBuffer wave;
    ASSERT_TRUE(DecodeToWave(qvs.data(), qvs.size(), wave));
    decoded.assign(wave.Data, wave.Data + wave.Size);
    Release(wave);
}

// wav2qvs never takes a converted sound for its original's own: the page,
// which gives its bytes, codes it too, in one call and in two workers.
TEST(PutBack, ConvertedSoundIsNeverUnchanged) {
    Bytes qvs;
    Bytes decoded;
    CodeOriginal(Tone(3000), qvs, decoded);
    {
        PutBackResult same;
        ASSERT_TRUE(PutBack(decoded.data(), decoded.size(), qvs.data(), qvs.size(), nullptr, same));
        EXPECT_TRUE(same.Unchanged);
        Release(same.Qvs);
    }
    // The decoded samples as a 24-bit export.
    std::vector<std::int16_t> samples;
    for (std::size_t i = 44; i + 1 < decoded.size(); i += 2) {
        samples.push_back(static_cast<std::int16_t>(decoded[i] | decoded[i + 1] << 8));
    }
    const Bytes converted = As24Bit(samples);
    PutBackResult result;
    ASSERT_TRUE(
        PutBack(converted.data(), converted.size(), qvs.data(), qvs.size(), nullptr, result));
    EXPECT_FALSE(result.Unchanged);
    EXPECT_EQ(result.Qvs.Size, qvs.size());
    Release(result.Qvs);

    ChannelCoding left;
    PutBackResult channel;
    ASSERT_TRUE(PutBackChannel(converted.data(), converted.size(), qvs.data(), qvs.size(), 0,
                               nullptr, left, channel));
    EXPECT_FALSE(channel.Unchanged);
    ReleaseCoding(left);
}

} // namespace
