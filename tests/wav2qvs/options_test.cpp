// wav2qvs's command line and the command its format hint shows.

#include "conversion_hint.h"
#include "options.h"

#include <gtest/gtest.h>

using namespace sound_host;
using namespace wav2qvs;

namespace {

TEST(OptionsTest, MasksOptionsAndBadWords) {
    struct Case {
        std::vector<std::string> Arguments;
        Request What;
        std::vector<std::string> Masks;
        std::string Unknown;
    };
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
        if (c.What == Request::Convert) {
            EXPECT_EQ(options.Masks, c.Masks) << trace;
        }
        EXPECT_EQ(options.Unknown, c.Unknown) << trace;
    }
}

TEST(ConversionCommandTest, TheInputsOwnNameThroughATemporaryFile) {
    struct Case {
        const char* Path;
        const char* Options;
        ShellQuoting How;
        const char* Command;
    };
    const Case cases[] = {
        {"take.wav", "-r 44100 -b 16", ShellQuoting::Posix,
         "sox take.wav -r 44100 -b 16 take.tmp.wav && mv take.tmp.wav take.wav"},
        {"sub/My Take.WAV", "-b 16", ShellQuoting::Posix,
         "sox 'sub/My Take.WAV' -b 16 'sub/My Take.tmp.WAV' && "
         "mv 'sub/My Take.tmp.WAV' 'sub/My Take.WAV'"},
        {"it's.wav", "-b 16", ShellQuoting::Posix,
         "sox 'it'\\''s.wav' -b 16 'it'\\''s.tmp.wav' && mv 'it'\\''s.tmp.wav' 'it'\\''s.wav'"},
        // No option, and a WAV file by its contents whatever its name.
        {"-x.wav", "-b 16", ShellQuoting::Posix,
         "sox ./-x.wav -b 16 ./-x.tmp.wav && mv ./-x.tmp.wav ./-x.wav"},
        {"BELL.QVS.snd", "-c 2 -b 16", ShellQuoting::Posix,
         "sox -t wav BELL.QVS.snd -c 2 -b 16 BELL.QVS.snd.tmp.wav && "
         "mv BELL.QVS.snd.tmp.wav BELL.QVS.snd"},
        {"My Sounds\\take.wav", "-r 44100 -b 16", ShellQuoting::Cmd,
         "sox \"My Sounds\\take.wav\" -r 44100 -b 16 \"My Sounds\\take.tmp.wav\" && "
         "move /y \"My Sounds\\take.tmp.wav\" \"My Sounds\\take.wav\""},
        {"-x.wav", "-b 16", ShellQuoting::Cmd,
         "sox \".\\-x.wav\" -b 16 \".\\-x.tmp.wav\" && move /y \".\\-x.tmp.wav\" \".\\-x.wav\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConversionCommand(c.Path, c.Options, c.How), c.Command) << c.Path;
    }
}

} // namespace
