/*
 * Fixes which member names are accepted as paths below the current directory, in tables of names
 * and expected answers. The first table covers names that lead out of the directory. The second
 * adds what Windows alone refuses, such as devices, streams and names it would change, and the
 * third the reason given to the user. The rules are passed as an argument, so both sets are tested
 * on whichever system runs the tests.
 */
#include "member_name.h"

#include <gtest/gtest.h>

using namespace archive;

namespace {

TEST(NameStaysInside, RefusesRootsDrivesAndParents) {
    struct Case {
        const char* Name;
        bool Inside;
    };
    // Only a component of exactly two dots counts as a parent, so `..A`, `A..` and `...` stay
    // inside. One is refused even where the path would come back in, as in `A/../B`. A colon marks
    // a drive only after a letter: `A:` is refused, `1:A` is not.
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

namespace {

TEST(NameIsPlain, WindowsRefusesDevicesStreamsAndRenamedNames) {
    struct Case {
        const char* Name;
        bool Posix;
        bool Windows;
    };
    // The bytes B9, B2 and B3 are the superscript digits 1, 2 and 3 in code page 1252, which
    // Windows accepts as the number of a COM or LPT device. Under the Posix rules only the last
    // three names are refused, those that leave the directory.
    const Case cases[] = {
        // ordinary names, also those that merely start like a device
        {"A.DAT", true, true},
        {"CONSOLE", true, true},
        {"NULL.DAT", true, true},
        {"COM10", true, true},
        {"LPT", true, true},
        {"XNUL", true, true},
        {"COMA", true, true},
        {"CONIN", true, true},
        {" NUL", true, true},
        {"A.B.C", true, true},
        {"SUB\\NULX", true, true},
        {".\\A", true, true},
        {"./A", true, true},
        {"", true, true},
        // devices, in any case, with an extension, a colon or blanks and dots
        // before the extension, in any component
        {"CON", true, false},
        {"prn", true, false},
        {"Aux.h", true, false},
        {"nul.dat", true, false},
        {"NUL.TAR.GZ", true, false},
        {"NUL .txt", true, false},
        {"nul.", true, false},
        {"CON .", true, false},
        {"NUL:", true, false},
        {"COM0", true, false},
        {"com1.txt", true, false},
        {"LPT9", true, false},
        {"COM\xB9", true, false},
        {"lpt\xB2.x", true, false},
        {"LPT\xB3", true, false},
        {"CONIN$", true, false},
        {"conout$.x", true, false},
        {"SUB\\NUL", true, false},
        {"SUB/nul.x", true, false},
        {"NUL\\A", true, false},
        // streams
        {"AB:C", true, false},
        {"A.ARC:S", true, false},
        {"AB::$DATA", true, false},
        {"SUB\\A:B", true, false},
        // components the system would rename
        {"A.", true, false},
        {"A ", true, false},
        {"A. .", true, false},
        {"...", true, false},
        {"SUB.\\X", true, false},
        {"SUB /X", true, false},
        // leaving the directory, on either host
        {"..\\A", false, false},
        {"C:A", false, false},
        {"/NUL", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameIsPlain(c.Name, NameRules::Posix), c.Posix) << c.Name;
        EXPECT_EQ(NameIsPlain(c.Name, NameRules::Windows), c.Windows) << c.Name;
    }
}

} // namespace

namespace {

TEST(WhyNotPlain, NamesTheReasonForTheUser) {
    struct Case {
        const char* Name;
        NameRules Rules;
        const char* Reason; // null: plain
    };
    // Some names break several rules and so fix which reason wins: `C:NUL` leaves the directory
    // before it is a device, `NUL:` is a device before it is a stream, and `A.:S` is a stream
    // before its trailing dot matters.
    const Case cases[] = {
        {"A.DAT", NameRules::Windows, nullptr},
        {"NUL", NameRules::Posix, nullptr},
        {"../A", NameRules::Posix, "leaves the current directory"},
        {"C:NUL", NameRules::Windows, "leaves the current directory"},
        {"SUB\\nul.x", NameRules::Windows, "a Windows device name"},
        {"NUL:", NameRules::Windows, "a Windows device name"},
        {"A.:S", NameRules::Windows, "an alternate data stream"},
        {"AB::$DATA", NameRules::Windows, "an alternate data stream"},
        {"SUB /X", NameRules::Windows, "would be renamed by Windows"},
        {"A.", NameRules::Windows, "would be renamed by Windows"},
    };
    for (const Case& c : cases) {
        const char* reason = WhyNotPlain(c.Name, c.Rules);
        // EXPECT_STREQ takes two null pointers as equal and a null against a text as different, so
        // plain names need no branch of their own.
        EXPECT_STREQ(reason, c.Reason) << c.Name;
    }
}

} // namespace
