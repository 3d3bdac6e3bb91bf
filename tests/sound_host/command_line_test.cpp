/*
 * Feeds whole command lines to SplitCommandLine and compares the resulting arguments, in order and
 * count, with a table. A mismatch prints the line that caused it.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sound_host;

namespace {

struct SplitCase {
    std::string Line;
    std::vector<std::string> Arguments;
};

TEST(SplitCommandLine, Table) {
    // In `p "a\" b"` the quote after the backslash still closes the group, so the space separates
    // and the backslash stays in the argument. In `"""a b"` the first two quotes open and close an
    // empty group and the third opens the one holding the space.
    const SplitCase cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"tambrix", {"tambrix"}},
        {"tambrix *.qvs", {"tambrix", "*.qvs"}},
        {"  tambrix   a  b  ", {"tambrix", "a", "b"}},
        // Every code from 1 to 32 separates; 33 does not.
        {"p\x01"
         "a\x1f"
         "b\x7f"
         "c\x21"
         "d",
         {"p", "a",
          "b\x7f"
          "c!d"}},
        {"p\ta\nb\rc", {"p", "a", "b", "c"}},
        {"\"C:\\Program Files\\tambrix.exe\" \"my sounds\\*.qvs\"",
         {"C:\\Program Files\\tambrix.exe", "my sounds\\*.qvs"}},
        // Quotes group and vanish wherever they stand; no escape character.
        {"p a\"b c\"d", {"p", "ab cd"}},
        {"p \"a\\\" b\"", {"p", "a\\", "b"}},
        {"p \"\" x", {"p", "", "x"}},
        {"p \"unterminated tail", {"p", "unterminated tail"}},
        {"p \"\"\"a b\"", {"p", "a b"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.Line), c.Arguments) << c.Line;
    }
}

} // namespace
