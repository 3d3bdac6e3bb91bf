/*
 * Pins down by example how a file mask is split and matched: MaskDirectoryPrefix gives the text up
 * to and including the last separator, and MaskMatches holds a pattern of * and ? against the
 * whole name.
 */
#include "mask.h"

#include <gtest/gtest.h>

namespace {

TEST(MaskDirectoryPrefix, UpToTheLastSlash) {
    EXPECT_EQ(MaskDirectoryPrefix("*.qvs"), "");
    EXPECT_EQ(MaskDirectoryPrefix("sounds/*.qvs"), "sounds/");
    EXPECT_EQ(MaskDirectoryPrefix("/a/b/c?"), "/a/b/");
    EXPECT_EQ(MaskDirectoryPrefix("dir/"), "dir/");
    EXPECT_EQ(MaskDirectoryPrefix("a\\b:c"), "");
}

TEST(MaskDirectoryPrefix, UpToTheLastBackslashOrColon) {
    // Each character of this argument is a separator, and the set replaces the default slash
    // instead of adding to it.
    const char* windows = "\\:";
    EXPECT_EQ(MaskDirectoryPrefix("*.qvs", windows), "");
    EXPECT_EQ(MaskDirectoryPrefix("sounds\\*.qvs", windows), "sounds\\");
    EXPECT_EQ(MaskDirectoryPrefix("C:*.qvs", windows), "C:");
    EXPECT_EQ(MaskDirectoryPrefix("C:\\a\\b?", windows), "C:\\a\\");
    EXPECT_EQ(MaskDirectoryPrefix("a\\b:c", windows), "a\\b:");
    // A forward slash does not end the prefix.
    EXPECT_EQ(MaskDirectoryPrefix("sounds/*.qvs", windows), "");
    EXPECT_EQ(MaskDirectoryPrefix("a\\b/c", windows), "a\\");
}

struct MatchCase {
    const char* Pattern;
    const char* Name;
    bool Matches;
};

// Brackets are plain characters here, not sets. The bytes 0xc4 and 0xe4 differ by 0x20, just as
// the two cases of an ASCII letter do, so folding that bit without a check for letters would make
// their row match.
TEST(MaskMatches, Table) {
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
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(MaskMatches(c.Pattern, c.Name), c.Matches) << c.Pattern << " / " << c.Name;
    }
}

} // namespace
