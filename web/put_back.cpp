/*
 * Turns a WAV file's bytes into a QVS member, whole in PutBack or split by channel between
 * PutBackChannel and JoinPutBack. OpenSound settles refusals and unchanged sounds before either
 * codes anything. Take gathers coded bytes in a buffer sized beforehand, while the coder also
 * fills in decoded samples, from which WriteMember measures the noise. JoinPutBack reads the
 * ChannelCoding that PutBackChannel filled and then empties it, so it must follow a left-channel
 * call that returned true without Unchanged.
 */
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

// Bytes the coder hands over, into Out's room; the count past the first
// Uncounted of them (a member's header) goes to Progress out of Total.
struct Taken {
    ByteBuffer& Out;
    std::size_t Used;
    std::size_t Uncounted;
    std::uint32_t Total;
    CodingProgress Progress;
};

bool Take(void* context, const std::uint8_t* bytes, std::size_t count) {
    auto& taken = *static_cast<Taken*>(context);
    // Used never passes Size, so this subtraction cannot wrap, where Used + count could. A refused
    // piece leaves Used as it was.
    if (count > taken.Out.Size - taken.Used) {
        return false;
    }
    std::memcpy(taken.Out.Data + taken.Used, bytes, count);
    taken.Used += count;
    // Each frame codes to one byte, so the bytes past the header are the frames done.
    if (taken.Progress != nullptr && taken.Used > taken.Uncounted) {
        taken.Progress(static_cast<std::uint32_t>(taken.Used - taken.Uncounted), taken.Total);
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
    // No error at all, as with a sound of no frames, gives -1 before the division.
    if (noise == 0) {
        return -1;
    }
    // Silence coded with some error would take the logarithm of 0, so it gives 0. A signal sum of
    // 1000 over a noise sum of 10 gives 20 dB.
    return signal == 0 ? 0 : 10 * std::log10(signal / noise);
}

// ToCode leaves the sound's samples for the caller to release; Unchanged has released them
// already.
enum class Opened { Refused, Unchanged, ToCode };

// What PutBack does before coding: the answer in result unless ToCode.
Opened OpenSound(const std::uint8_t* wav, std::size_t wavSize, const std::uint8_t* original,
                 std::size_t originalSize, SoundHeader& header, wave::WaveSound& sound,
                 PutBackResult& result) {
    // Freed before the reset below, which would lose the pointer.
    Release(result.Qvs);
    result = PutBackResult{};
    header = SoundHeader{};
    if (original != nullptr && !ReadSound(original, originalSize, originalSize, header)) {
        result.Line = "exists and is not a QVS file";
        return Opened::Refused;
    }
    MemoryWave file{wav, wavSize, 0};
    if (!CheckWave(file, sound, result.Line)) {
        return Opened::Refused;
    }
    result.Frames = sound.Frames;
    MemoryWave kept{original, originalSize, 0};
    // A converted sound was made here, so it is never the original's own,
    // as wav2qvs has it.
    if (original != nullptr && sound.Conversion.empty() &&
        wave::SameSound(MemorySource(kept), header, sound)) {
        result.Unchanged = true;
        result.Line = "unchanged";
        wave::ReleaseWave(MemorySource(file), sound);
        return Opened::Unchanged;
    }
    return Opened::ToCode;
}

void ReleaseSound(wave::WaveSound& sound) {
    // The room is the C library's whatever file it came from.
    MemoryWave none{nullptr, 0, 0};
    wave::ReleaseWave(MemorySource(none), sound);
}

// The member write(sink, context, reconstruction) makes of sound, into result.
template <typename Write>
bool WriteMember(const wave::WaveSound& sound, CodingProgress progress, PutBackResult& result,
                 Write write) {
    // Decoded sound is stereo even when the WAV is mono: 4 bytes a frame, so 44100 frames take
    // 176400.
    auto* decoded = static_cast<std::int16_t*>(
        std::malloc(2 * sizeof(std::int16_t) * std::size_t{sound.Frames}));
    bool done =
        decoded != nullptr && Resize(result.Qvs, SoundHeaderSize + std::size_t{sound.Frames});
    if (done) {
        Taken taken{result.Qvs, 0, SoundHeaderSize, sound.Frames, progress};
        // The room must be filled exactly, since Resize does not clear it and a short member would
        // end in stray bytes.
        done = write(Take, &taken, decoded) && taken.Used == result.Qvs.Size;
    }
    if (done) {
        result.SnrDb = SignalToNoise(sound, decoded);
    } else {
        Release(result.Qvs);
        result.Line = "not enough memory";
    }
    std::free(decoded);
    return done;
}

} // namespace

bool PutBack(const std::uint8_t* wav, std::size_t wavSize, const std::uint8_t* original,
             std::size_t originalSize, CodingProgress progress, PutBackResult& result) {
    SoundHeader header{};
    wave::WaveSound sound;
    switch (OpenSound(wav, wavSize, original, originalSize, header, sound, result)) {
    case Opened::Refused:
        return false;
    case Opened::Unchanged:
        return true;
    case Opened::ToCode:
        break;
    }
    const bool done =
        WriteMember(sound, progress, result, [&](QvsSink sink, void* context, std::int16_t* out) {
            // The header is zero for a new file, else the original's, which carries its
            // uninterpreted bytes over.
            return EncodeQvs(static_cast<const std::int16_t*>(sound.Data), sound.Frames,
                             sound.Channels, header, sink, context, out);
        });
    // Released only now, because WriteMember reads the samples again for the ratio after coding.
    ReleaseSound(sound);
    return done;
}

bool PutBackChannel(const std::uint8_t* wav, std::size_t wavSize, const std::uint8_t* original,
                    std::size_t originalSize, int channel, CodingProgress progress,
                    ChannelCoding& coding, PutBackResult& result) {
    ReleaseCoding(coding);
    switch (OpenSound(wav, wavSize, original, originalSize, coding.Header, coding.Sound, result)) {
    case Opened::Refused:
        return false;
    case Opened::Unchanged:
        return true;
    case Opened::ToCode:
        break;
    }
    // Taken refers to Codes itself, so it sees the room Resize makes afterwards. Nothing is left
    // uncounted, as a channel's codes have no header.
    Taken taken{coding.Codes, 0, 0, coding.Sound.Frames, progress};
    const bool done = coding.Sound.Channels == 2 && Resize(coding.Codes, coding.Sound.Frames) &&
                      EncodeQvsChannel(static_cast<const std::int16_t*>(coding.Sound.Data),
                                       coding.Sound.Frames, channel, Take, &taken,
                                       coding.Start) &&
                      taken.Used == coding.Sound.Frames;
    // On success the sound and codes stay in coding until JoinPutBack or ReleaseCoding frees them.
    if (!done) {
        ReleaseCoding(coding);
        result.Line = "not enough memory";
    }
    return done;
}

bool JoinPutBack(ChannelCoding& left, const std::uint8_t* rightCodes, ChannelState rightStart,
                 PutBackResult& result) {
    Release(result.Qvs);
    result = PutBackResult{};
    result.Frames = left.Sound.Frames;
    // Both channels are already coded, so no progress is reported. The left sound's frame count
    // serves for both, so rightCodes must hold as many codes.
    const bool done =
        WriteMember(left.Sound, nullptr, result, [&](QvsSink sink, void* context, std::int16_t* out) {
            return JoinQvs(left.Codes.Data, rightCodes, left.Start, rightStart, left.Sound.Frames,
                           left.Header, sink, context, out);
        });
    // Emptied on failure too, so another join needs a new PutBackChannel call first.
    ReleaseCoding(left);
    return done;
}

void ReleaseCoding(ChannelCoding& coding) {
    ReleaseSound(coding.Sound);
    Release(coding.Codes);
    coding = ChannelCoding{};
}

} // namespace web
