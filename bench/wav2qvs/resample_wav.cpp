// resample_wav IN.wav OUT.wav: the samples wav2qvs codes from IN.wav (its
// WAV reader, so its conversion to 16-bit 44100 Hz) as a 16-bit WAV file,
// for the comparison with sox and ffmpeg in resample_vs_tools.sh. Prints the
// conversion's line, if any, on standard error.

#include "little_endian.h"
#include "wave_reader.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace qvs;
using namespace wave;

namespace {

// Loads IN with ReadWave, which gets its bytes and memory through the three callbacks in a
// WaveSource, then builds the whole output in one vector and writes it at once. ReadFile returns
// the byte count in got and fails only on a stream error, so the end of the file shows as a short
// count. The sample memory belongs to the sound until ReleaseWave, which therefore comes after the
// samples have been copied.
bool ReadFile(void* context, void* buffer, std::uint64_t count, std::uint64_t& got) {
    auto* file = static_cast<std::FILE*>(context);
    got = std::fread(buffer, 1, static_cast<std::size_t>(count), file);
    return !std::ferror(file);
}

// Asks for at least one byte, since malloc(0) may return null and would look like a failure.
bool Allocate(void*, std::uint64_t bytes, void*& data) {
    data = std::malloc(bytes > 0 ? static_cast<std::size_t>(bytes) : 1);
    return data != nullptr;
}

void Release(void*, void* data, std::uint64_t) {
    std::free(data);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: resample_wav IN.wav OUT.wav\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr || std::fseek(in, 0, SEEK_END) != 0) {
        std::fprintf(stderr, "resample_wav: cannot read %s\n", argv[1]);
        return 1;
    }
    const long length = std::ftell(in);
    // Finding the length left the stream at its end; reading has to begin at the first byte.
    std::rewind(in);
    const WaveSource source{ReadFile, Allocate, Release, in};
    WaveSound sound;
    std::string line;
    if (!ReadWave(source, length, sound, line)) {
        std::fprintf(stderr, "resample_wav: %s:%s\n", argv[1], line.c_str());
        return 1;
    }
    std::fclose(in);
    if (!sound.Conversion.empty()) {
        std::fprintf(stderr, "%s\n", sound.Conversion.c_str());
    }
    const auto channels = static_cast<std::uint32_t>(sound.Channels);
    // Two bytes per sample: 100 stereo frames make 400.
    const std::uint32_t bytes = sound.Frames * channels * 2;
    std::vector<std::uint8_t> out(44 + std::size_t{bytes});
    const std::uint8_t tags[] = "RIFF____WAVEfmt ";
    std::copy(tags, tags + 16, out.begin());
    // The RIFF size leaves out its own tag and size field, so 36 of the 44 header bytes count. It
    // overwrites the underscores in the copied tags.
    Store32(&out[4], bytes + 36);
    Store32(&out[16], 16);
    Store16(&out[20], 1);
    Store16(&out[22], static_cast<std::uint16_t>(channels));
    Store32(&out[24], 44100);
    Store32(&out[28], 44100 * channels * 2);
    Store16(&out[32], static_cast<std::uint16_t>(channels * 2));
    Store16(&out[34], 16);
    std::copy(tags, tags + 4, &out[36]);
    out[36] = 'd';
    out[37] = 'a';
    out[38] = 't';
    out[39] = 'a';
    Store32(&out[40], bytes);
    const auto* samples = static_cast<const std::int16_t*>(sound.Data);
    for (std::size_t i = 0; i < std::size_t{sound.Frames} * channels; ++i) {
        // Samples start right after the header: sample 3 goes to offset 50.
        Store16(&out[44 + 2 * i], static_cast<std::uint16_t>(samples[i]));
    }
    ReleaseWave(source, sound);
    std::FILE* file = std::fopen(argv[2], "wb");
    // The result of fclose counts too, because buffered data may fail to reach the file only then.
    if (file == nullptr || std::fwrite(out.data(), 1, out.size(), file) != out.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "resample_wav: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
