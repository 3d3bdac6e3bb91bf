// The name a WAV file's QVS file is given.

#include "qvs_name.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Runs a table of names through QvsOutputName: a last .wav in any case is dropped, then .qvs is
// added unless the name already ends in it, so g.wav.wav gives g.wav.qvs, and the directory stays.
TEST(OutputNameTest, NamesBesideTheInput) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a.qvs.wav", "a.qvs"},   {"b.wav", "b.qvs"},         {"c.snd", "c.snd.qvs"},
        {"D.QVS.WAV", "D.QVS"},   {"e.Wav", "e.qvs"},         {"f.qvs", "f.qvs"},
        {"g.wav.wav", "g.wav.qvs"}, {"sub/h.qvs.wav", "sub/h.qvs"}, {"i", "i.qvs"},
        {".wav", ".qvs"},         {"j.qvswav", "j.qvswav.qvs"}, {"k.wave", "k.wave.qvs"},
    };
    for (const auto& [input, output] : cases) {
        EXPECT_EQ(qvs::QvsOutputName(input), output) << input;
    }
}

} // namespace
