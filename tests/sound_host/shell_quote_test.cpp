// Quoting a word for the command lines people type on each host.

#include "shell_quote.h"

#include <gtest/gtest.h>

using namespace sound_host;

namespace {

// Single quotes keep everything literal except a single quote itself, so that one closes the
// quoting, adds \' and opens it again: it's.wav becomes 'it'\''s.wav'. An empty word needs its ''
// or it would vanish from the command line.
TEST(ShellQuoteTest, PosixQuotesOnlyWhereAShellWouldChangeTheWord) {
    const std::pair<std::string, std::string> cases[] = {
        {"take.wav", "take.wav"},
        {"sub/A-1_b+c,d=e@f%g:h.WAV", "sub/A-1_b+c,d=e@f%g:h.WAV"},
        {"", "''"},
        {"my take.wav", "'my take.wav'"},
        {"*.qvs", "'*.qvs'"},
        {"it's.wav", "'it'\\''s.wav'"},
        {"$HOME;rm `x` \"q\" \\ ~a #b !c &d |e (f) <g> [h] {i}",
         "'$HOME;rm `x` \"q\" \\ ~a #b !c &d |e (f) <g> [h] {i}'"},
        {"\xd0\xb7\xd0\xb2\xd1\x83\xd0\xba.wav", "'\xd0\xb7\xd0\xb2\xd1\x83\xd0\xba.wav'"},
        {"tab\there", "'tab\there'"},
    };
    for (const auto& [word, quoted] : cases) {
        EXPECT_EQ(ShellQuote(word, ShellQuoting::Posix), quoted) << word;
    }
}

TEST(ShellQuoteTest, CmdAlwaysInDoubleQuotes) {
    EXPECT_EQ(ShellQuote("take.wav", ShellQuoting::Cmd), "\"take.wav\"");
    // Backslashes stay single, and the quotes keep cmd from taking & as the start of another
    // command.
    EXPECT_EQ(ShellQuote("My Sounds\\a & b.wav", ShellQuoting::Cmd), "\"My Sounds\\a & b.wav\"");
    EXPECT_EQ(ShellQuote("", ShellQuoting::Cmd), "\"\"");
}

} // namespace
