// wav2qvs's command line.

#include "options.h"

#include <gtest/gtest.h>

using namespace wav2qvs;

namespace {

// Each row's words go through ReadOptions, and the request and the unknown word it reports must
// match.
TEST(OptionsTest, MasksOptionsAndBadWords) {
    struct Case {
        std::vector<std::string> Arguments;
        Request What;
        std::vector<std::string> Masks;
        std::string Unknown;
    };
    // Words count from left to right and the first deciding one wins: --version before --help asks
    // for the version, while -x before --help is refused. After "--" every word is a mask, even
    // --help or a second "--", but "--" with nothing after it is a bad command line.
    const Case cases[] = {
        {{}, Request::BadCommandLine, {}, ""},
        {{"a.wav", "*.wav", ""}, Request::Convert, {"a.wav", "*.wav", ""}, ""},
        {{"--help"}, Request::Help, {}, ""},
        {{"--version"}, Request::Version, {}, ""},
        {{"a.wav", "--help", "-x"}, Request::Help, {"a.wav"}, ""},
        {{"--version", "--help"}, Request::Version, {}, ""},
        {{"-x", "--help"}, Request::BadCommandLine, {}, "-x"},
        {{"a.wav", "-"}, Request::BadCommandLine, {"a.wav"}, "-"},
        {{"--helpx"}, Request::BadCommandLine, {}, "--helpx"},
        {{"--"}, Request::BadCommandLine, {}, ""},
        {{"--", "-name.wav", "--help", "--"}, Request::Convert, {"-name.wav", "--help", "--"}, ""},
        {{"a.wav", "--", "-b.wav"}, Request::Convert, {"a.wav", "-b.wav"}, ""},
    };
    for (const Case& c : cases) {
        const Options options = ReadOptions(c.Arguments);
        const std::string trace = c.Arguments.empty() ? "(none)" : c.Arguments[0];
        EXPECT_EQ(options.What, c.What) << trace;
        // Masks matter only for a conversion; those listed in other rows are not compared.
        if (c.What == Request::Convert) {
            EXPECT_EQ(options.Masks, c.Masks) << trace;
        }
        EXPECT_EQ(options.Unknown, c.Unknown) << trace;
    }
}

} // namespace
