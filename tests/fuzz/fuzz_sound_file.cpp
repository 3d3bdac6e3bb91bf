// The header test and the decoder over arbitrary file bytes: a header that
// passes must describe data that lies inside the file, and the fast decoder
// must produce exactly 2 * DataBytes samples, equal to the plain step, whole
// or in slices.

#include "fuzz_target.h"

#include "decoder.h"
#include "decoder_paths.h"
#include "reference_decoder.h"
#include "sound_header.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace qvs;

namespace {

// Keeps one input's work small; longer data adds no new paths.
constexpr std::int64_t MaxDecodedBytes = 1 << 20;

constexpr std::int16_t Guard = 0x5a5a;
constexpr std::size_t GuardSamples = 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < SoundHeaderSize) {
        return 0;
    }
    std::uint8_t bytes[SoundHeaderSize];
    std::memcpy(bytes, data, sizeof bytes);
    const SoundHeader header = ParseSoundHeader(bytes);
    const auto length = static_cast<std::int64_t>(size);
    if (!IsValidSoundHeader(header, length)) {
        return 0;
    }
    const std::int64_t dataBytes = header.DataBytes;
    FUZZ_CHECK(dataBytes >= 0);
    FUZZ_CHECK(dataBytes + SoundHeaderSize <= length);
    FUZZ_CHECK(std::int64_t{header.PcmBytes} == 4 * dataBytes);
    if (dataBytes > MaxDecodedBytes) {
        return 0;
    }

    // The data in a buffer of its exact size, so that a read past it is seen.
    const auto count = static_cast<std::size_t>(dataBytes);
    std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[count > 0 ? count : 1]);
    std::memcpy(input.get(), data + SoundHeaderSize, count);
    const std::size_t sampleCount = 2 * count;
    std::unique_ptr<std::int16_t[]> samples(new std::int16_t[sampleCount + GuardSamples]);
    for (std::size_t i = 0; i < sampleCount + GuardSamples; ++i) {
        samples[i] = Guard;
    }
    DecodeStream(input.get(), samples.get(), header);
    for (std::size_t i = sampleCount; i < sampleCount + GuardSamples; ++i) {
        FUZZ_CHECK(samples[i] == Guard);
    }

    // The portable path too, whichever path the CPU picked above.
    std::unique_ptr<std::int16_t[]> scalar(new std::int16_t[sampleCount + GuardSamples]);
    for (std::size_t i = 0; i < sampleCount + GuardSamples; ++i) {
        scalar[i] = Guard;
    }
    DecodeStreamScalar(input.get(), scalar.get(), header);
    for (std::size_t i = 0; i < sampleCount + GuardSamples; ++i) {
        FUZZ_CHECK(scalar[i] == samples[i]);
    }

    // In two slices, cut at a whole group picked from the data's first byte,
    // as the conversion decodes it.
    if (count > 0) {
        const std::size_t cut = 8 * (input[0] % (count / 8 + 1));
        std::unique_ptr<std::int16_t[]> sliced(new std::int16_t[sampleCount]);
        StreamState state = StreamStart(header);
        DecodeSlice(input.get(), cut, sliced.get(), state);
        DecodeSlice(input.get() + cut, count - cut, sliced.get() + 2 * cut, state);
        for (std::size_t i = 0; i < sampleCount; ++i) {
            FUZZ_CHECK(sliced[i] == samples[i]);
        }
    }

    // The plain formulation.
    const std::vector<std::int16_t> expected = ReferenceDecode(input.get(), count, header);
    for (std::size_t i = 0; i < sampleCount; ++i) {
        FUZZ_CHECK(samples[i] == expected[i]);
    }
    return 0;
}
