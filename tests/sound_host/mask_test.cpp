/*
 * Two tables pin down file masks: which leading part of a mask names its directory, and whether a
 * pattern matches a whole name. Every row goes through EXPECT_EQ, which does not stop the test, so
 * one run reports all the rows that fail. Patterns and names are raw bytes, which is why broken
 * UTF-8 can stand in the rows as well.
 */
#include "mask.h"

#include <gtest/gtest.h>

using namespace sound_host;

namespace {

// The prefix keeps the separator that ends it and is empty when there is none. A backslash or
// colon ends it only by the Windows rules: "sub/x\*.qvs" gives "sub/" for Posix, where the
// backslash belongs to the name, but "sub/x\" for Windows.
struct PrefixCase {
    const char* Mask;
    const char* Posix;
    const char* Windows;
};

// Each mask's directory prefix by the rules of each host.
TEST(MaskDirectoryPrefix, Table) {
    const PrefixCase cases[] = {
        {"*.qvs", "", ""},
        {"sub/*.qvs", "sub/", "sub/"},
        {"sub\\*.qvs", "", "sub\\"},
        {"sub\\x/*.qvs", "sub\\x/", "sub\\x/"},
        {"sub/x\\*.qvs", "sub/", "sub/x\\"},
        {"C:/music/sub/*.qvs", "C:/music/sub/", "C:/music/sub/"},
        {"C:\\music\\sub\\*.qvs", "", "C:\\music\\sub\\"},
        {"C:sub/c.*", "C:sub/", "C:sub/"},
        {"C:sub\\c.*", "", "C:sub\\"},
        {"C:*.qvs", "", "C:"},
        {"/a/b/c?", "/a/b/", "/a/b/"},
        {"dir/", "dir/", "dir/"},
        {"a\\b:c", "", "a\\b:"},
        {"a:b\\c", "", "a:b\\"},
        {"//server/share/*.qvs", "//server/share/", "//server/share/"},
    };
    for (const PrefixCase& c : cases) {
        // Without a second argument the Posix result is expected, whatever host the test runs on.
        EXPECT_EQ(MaskDirectoryPrefix(c.Mask), c.Posix) << c.Mask;
        EXPECT_EQ(MaskDirectoryPrefix(c.Mask, PosixPrefixEnds), c.Posix) << c.Mask;
        EXPECT_EQ(MaskDirectoryPrefix(c.Mask, WindowsPrefixEnds), c.Windows) << c.Mask;
    }
}

struct MatchCase {
    const char* Pattern;
    const char* Name;
    bool Matches;
};

TEST(MaskMatches, Table) {
    // Some names are split into two literals because a \x escape takes every hex digit after it:
    // unsplit, the "c" of "clair" would become part of \xa9.
    const MatchCase cases[] = {
        {"*", "anything", true},
        {"*", ".hidden", true},
        {"*.qvs", "a.qvs", true},
        {"*.qvs", "SOUND.QVS", true},
        {"*.QVS", "sound.qvs", true},
        {"*.qvs", "a.qvs.wav", false},
        {"*.qvs", ".qvs", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "abbc", false},
        {"a*b*c", "aXXbYYbZc", true},
        {"a*b*c", "aXXbYYbZ", false},
        {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"**", "", true},
        {"", "", true},
        {"", "a", false},
        {"[ab]", "a", false},
        {"[ab]", "[AB]", true},
        {"\xc4*", "\xe4x", false}, // only ASCII letters fold
        {"track", "track", true},
        {"track", "track2", false},
        // '?' is one character: a valid UTF-8 sequence, otherwise one byte.
        {"?clair.qvs",
         "\xc3\xa9"
         "clair.qvs",
         true},
        {"????.qvs", "\xd0\xb7\xd0\xb2\xd1\x83\xd0\xba.qvs", true},
        {"???.qvs", "\xd0\xb7\xd0\xb2\xd1\x83\xd0\xba.qvs", false},
        {"?", "\xe2\x82\xac", true},
        {"??", "\xe2\x82\xac", false},
        {"?", "\xf0\x9d\x84\x9e", true},
        {"??", "\xc3(", true},
        {"?", "\xc0\x80", false},         // overlong
        {"???", "\xed\xa0\x80", true},    // a surrogate's code
        {"?", "\xf4\x90\x80\x80", false}, // above U+10FFFF
        {"??", "\xe2\x82", true},         // cut short
        {"?\xa9", "\xc3\xa9", false},
        // A letter is a whole character too: no part of one matches it.
        {"*\xa9", "\xc3\xa9", false},
        {"\xc3*", "\xc3\xa9", false},
        {"\xc3\xa9*", "\xc3\xa9", true},
        {"*\xf9\x95", "a\xf9\x95", true},
        // '*' takes whole characters too, so no '?' is left a stray byte.
        {"*??", "\xe2\x82\xac", false},
        {"*?", "\xe2\x82\xac", true},
        {"a*?c",
         "a\xe2\x82\xac\xc3\xa9"
         "c",
         true},
    };
    for (const MatchCase& c : cases) {
        // The whole name must be used up: "a?c" fails on "abbc", as '?' takes one b and the second
        // is not c.
        EXPECT_EQ(MaskMatches(c.Pattern, c.Name), c.Matches) << c.Pattern << " / " << c.Name;
    }
}

} // namespace
