#include "put_back.h"

#include "encoder.h"
#include "same_sound.h"
#include "sound_member.h"
#include "wave_check.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace web {

using namespace qvs;

namespace {

struct Coded {
    ByteBuffer& Out;
    std::size_t Used;
    std::uint32_t Frames;
    CodingProgress Progress;
};

bool TakeBytes(void* context, const std::uint8_t* bytes, std::size_t count) {
    auto& coded = *static_cast<Coded*>(context);
    if (count > coded.Out.Size - coded.Used) {
        return false;
    }
    std::memcpy(coded.Out.Data + coded.Used, bytes, count);
    coded.Used += count;
    if (coded.Progress != nullptr && coded.Used > SoundHeaderSize) {
        coded.Progress(static_cast<std::uint32_t>(coded.Used - SoundHeaderSize), coded.Frames);
    }
    return true;
}

// The frame's sample of channel, a mono sound's one sample in both.
std::int16_t Sample(const wave::WaveSound& sound, std::size_t frame, std::size_t channel) {
    const auto* samples = static_cast<const std::int16_t*>(sound.Data);
    return sound.Channels == 2 ? samples[2 * frame + channel] : samples[frame];
}

double SignalToNoise(const wave::WaveSound& sound, const std::int16_t* decoded) {
    double signal = 0;
    double noise = 0;
    for (std::size_t frame = 0; frame < sound.Frames; ++frame) {
        for (std::size_t channel = 0; channel < 2; ++channel) {
            const double value = Sample(sound, frame, channel);
            const double error = value - decoded[2 * frame + channel];
            signal += value * value;
            noise += error * error;
        }
    }
    if (noise == 0) {
        return -1;
    }
    return signal == 0 ? 0 : 10 * std::log10(signal / noise);
}

} // namespace

bool PutBack(const std::uint8_t* wav, std::size_t wavSize, const std::uint8_t* original,
             std::size_t originalSize, CodingProgress progress, PutBackResult& result) {
    Release(result.Qvs);
    result = PutBackResult{};
    SoundHeader header{};
    if (original != nullptr && !ReadSound(original, originalSize, originalSize, header)) {
        result.Line = "exists and is not a QVS file";
        return false;
    }
    MemoryWave file{wav, wavSize, 0};
    wave::WaveSound sound;
    if (!CheckWave(file, sound, result.Line)) {
        return false;
    }
    const wave::WaveSource source = MemorySource(file);
    result.Frames = sound.Frames;
    MemoryWave kept{original, originalSize, 0};
    if (original != nullptr && wave::SameSound(MemorySource(kept), header, sound)) {
        result.Unchanged = true;
        result.Line = "unchanged";
        wave::ReleaseWave(source, sound);
        return true;
    }
    auto* decoded = static_cast<std::int16_t*>(
        std::malloc(2 * sizeof(std::int16_t) * std::size_t{sound.Frames}));
    bool done =
        decoded != nullptr && Resize(result.Qvs, SoundHeaderSize + std::size_t{sound.Frames});
    if (done) {
        Coded coded{result.Qvs, 0, sound.Frames, progress};
        done = EncodeQvs(static_cast<const std::int16_t*>(sound.Data), sound.Frames, sound.Channels,
                         header, TakeBytes, &coded, decoded) &&
               coded.Used == result.Qvs.Size;
    }
    if (done) {
        result.SnrDb = SignalToNoise(sound, decoded);
    } else {
        Release(result.Qvs);
        result.Line = "not enough memory";
    }
    std::free(decoded);
    wave::ReleaseWave(source, sound);
    return done;
}

} // namespace web
