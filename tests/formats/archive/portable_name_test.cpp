/*
 * Checks which names WhyNotPortable turns down for a new archive member, and with what reason,
 * whichever system the tests run on.
 */
#include "portable_name.h"

#include <gtest/gtest.h>

using namespace archive;

namespace {

TEST(WhyNotPortable, RefusesWhatEitherHostWouldRefuse) {
    // Length is given apart from Name because the name need not end at a zero: `A\0B` with 3 must
    // be refused for the zero inside it, and `A` with 0 is empty.
    struct Case {
        const char* Name;
        std::size_t Length;
        const char* Reason; // null: portable
    };
    // A colon is not reported as a forbidden character: `C:A` leaves the directory and `AB:C` is a
    // stream. Bytes from 80 up are allowed.
    const Case cases[] = {
        {"A.DAT", 5, nullptr},
        {"ABCDEFGH.DAT", 12, nullptr},
        {"SUB\\A/\xC9\x80\xFF", 9, nullptr},
        {"A", 0, "an empty name"},
        {"ABCDEFGHI.DAT", 13, nullptr}, // the whole field, without a zero byte
        {"ABCDEFGHIJ.DAT", 14, "longer than 13 bytes"},
        {"A\tB", 3, "a control character in the name"},
        {"A\0B", 3, "a control character in the name"},
        {"A\x7F", 2, "a control character in the name"},
        {"A\rB", 3, "a control character in the name"},
        {"A?B", 3, "a character Windows does not allow in names"},
        {"A*", 2, "a character Windows does not allow in names"},
        {"<A>", 3, "a character Windows does not allow in names"},
        {"A\"B|", 4, "a character Windows does not allow in names"},
        {"../A", 4, "leaves the current directory"},
        {"C:A", 3, "leaves the current directory"},
        {"/A", 2, "leaves the current directory"},
        {"nul.txt", 7, "a Windows device name"},
        {"AB:C", 4, "an alternate data stream"},
        {"A.", 2, "would be renamed by Windows"},
        {"SUB /A", 6, "would be renamed by Windows"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(WhyNotPortable(c.Name, c.Length), c.Reason) << c.Name;
    }
}

} // namespace
