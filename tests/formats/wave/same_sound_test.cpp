// An unedited sound against its QVS original, read a slice at a time.

#include "decoder.h"
#include "qvs_fixture.h"
#include "same_sound.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qvs;
using namespace wave;

namespace {

struct Original {
    std::vector<std::uint8_t> File;
    std::size_t Position = 0;
    std::size_t FailAt = SIZE_MAX; // a read that reaches past this fails
};

bool ReadOriginal(void* context, void* buffer, std::uint64_t count, std::uint64_t& got) {
    auto& original = *static_cast<Original*>(context);
    if (original.Position + count > original.FailAt) {
        return false;
    }
    const std::size_t left = original.File.size() - original.Position;
    got = count < left ? count : left;
    std::memcpy(buffer, original.File.data() + original.Position, static_cast<std::size_t>(got));
    original.Position += static_cast<std::size_t>(got);
    return true;
}

TEST(SameSoundTest, ComparesEverySliceAndFailsOnAnyDifference) {
    // Several slices and a cut last group, so that a slice that did not
    // decode on from the last one's state would differ.
    std::vector<std::uint8_t> data(3 * 4096 + 5);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 37 + i / 251);
    }
    Original original{MakeValidQvs(data, 1000, -1000)};
    std::uint8_t head[SoundHeaderSize];
    std::memcpy(head, original.File.data(), sizeof head);
    const SoundHeader header = ParseSoundHeader(head);
    std::vector<std::int16_t> samples(2 * data.size());
    DecodeStream(original.File.data() + SoundHeaderSize, samples.data(), header);

    const auto same = [&](std::vector<std::int16_t> s, std::size_t failAt = SIZE_MAX) {
        original.Position = 0;
        original.FailAt = failAt;
        WaveSound sound;
        sound.Channels = 2;
        sound.Frames = static_cast<std::uint32_t>(s.size() / 2);
        sound.Data = s.data();
        const WaveSource source{ReadOriginal, nullptr, nullptr, &original};
        return SameSound(source, header, sound);
    };
    EXPECT_TRUE(same(samples));
    std::vector<std::int16_t> edited = samples;
    edited[2 * 4096 + 1] ^= 1; // the right channel of the second slice's first frame
    EXPECT_FALSE(same(edited));
    edited = samples;
    edited.back() ^= 1;
    EXPECT_FALSE(same(edited));
    edited = samples;
    edited.resize(edited.size() - 2);
    EXPECT_FALSE(same(edited));
    // A read that fails, or a file shorter than its header says.
    EXPECT_FALSE(same(samples, original.File.size() - 1));
    original.File.pop_back();
    EXPECT_FALSE(same(samples));
}

} // namespace
