/*
 * Runs SplitCommandLine over a table of lines and compares the arguments it returns, from an empty
 * line to a quote that is never closed.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace archive_host;

namespace {

struct SplitCase {
    const char* Line;
    std::vector<std::string> Arguments;
};

TEST(SplitCommandLine, Table) {
    // Bytes 0x01, 0x1F and 0x20 part arguments while 0x21, '!', stays inside one. That literal is
    // in pieces because a hex escape would otherwise take in the letter after it.
    const SplitCase cases[] = {
        {"", {}},
        {"extractor", {"extractor"}},
        {" extractor  GAME.DAT  more ", {"extractor", "GAME.DAT", "more"}},
        {"x\x01"
         "a\x1f"
         "b\x20"
         "c\x21"
         "d",
         {"x", "a", "b", "c!d"}},
        {"\"C:\\My Games\\extractor.exe\" \"C:\\My Games\\GAME.DAT\"",
         {"C:\\My Games\\extractor.exe", "C:\\My Games\\GAME.DAT"}},
        {"x a\"b c\"d", {"x", "ab cd"}},
        {"x \"a\\\" b\"", {"x", "a\\", "b"}},
        {"x \"\" y", {"x", "", "y"}},
        {"x \"open tail", {"x", "open tail"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.Line), c.Arguments) << c.Line;
    }
}

} // namespace
