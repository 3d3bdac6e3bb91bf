/*
 * Checks which member names NameStaysInside accepts, treating both slashes as separators.
 */
#include "member_name.h"

#include <gtest/gtest.h>

namespace {

TEST(NameStaysInside, RefusesRootsDrivesAndParents) {
    struct Case {
        const char* Name;
        bool Inside;
    };
    // Only a whole ".." component is refused, even where the path would stay inside, as in
    // "A/../B". A drive needs a letter, so "1:A" passes.
    const Case cases[] = {
        {"A.DAT", true},     {"", true},        {"SUB\\A.DAT", true},
        {"SUB/A.DAT", true}, {"..A", true},     {"A..", true},
        {"...", true},       {".", true},       {"1:A", true},
        {"A:", false},       {"c:X", false},    {"/A", false},
        {"\\A", false},      {"..", false},     {"../A", false},
        {"..\\A", false},    {"SUB/..", false}, {"SUB\\..\\..\\A", false},
        {"A/../B", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameStaysInside(c.Name), c.Inside) << c.Name;
    }
}

} // namespace
