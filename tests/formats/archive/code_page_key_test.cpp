#include "code_page_key.h"

#include <gtest/gtest.h>

using namespace archive;

namespace {

// Pairs of names and whether each code page makes them one file, in the
// order 1252, 1250, 1251, 932.
TEST(CodePageKey, OneKeyExactlyForNamesOfOneWindowsFile) {
    struct Case {
        const char* A;
        const char* B;
        bool Same[CodePageCount];
    };
    const Case cases[] = {
        // Separators, `.` and empty components, ASCII case: in every page.
        {"sub/a.dat", "SUB\\A.DAT", {true, true, true, true}},
        {"./Sub//a.Dat", "SUB\\A.DAT", {true, true, true, true}},
        {".\\A", "A", {true, true, true, true}},
        {"A.B", "AB", {false, false, false, false}},
        {"SUB\\A", "SUBA", {false, false, false, false}},
        // é and É in 1252 and 1250, й and Й in 1251; in 932 E9 leads a
        // double-byte character.
        {"\xE9.DAT", "\xC9.DAT", {true, true, true, false}},
        {"\xFF.DAT", "\x9F.DAT", {true, false, false, false}}, // ÿ and Ÿ
        {"\xB9.DAT", "\xA5.DAT", {false, true, false, false}}, // ą and Ą
        {"\xB8.DAT", "\xA8.DAT", {false, false, true, false}}, // ё and Ё
        // Full-width b and B; with a second byte that looks like `a`, which
        // is no letter of its own there.
        {"\x82\x82.DAT", "\x82\x61.DAT", {false, false, false, true}},
        {"\x82\x61.DAT", "\x82\x41.DAT", {true, true, true, false}},
        // 95 5C is one character in 932, 95 2F none (the default character).
        {"\x95\\A", "\x95/A", {true, true, true, false}},
        // Two double-byte units that are no character make one.
        {"\x85\x40", "\x86\x40", {false, false, false, true}},
        // µ upper-cases to Greek Mu, which no page here holds: never M.
        {"\xB5.DAT", "M.DAT", {false, false, false, false}},
    };
    for (const Case& c : cases) {
        for (std::size_t p = 0; p < CodePageCount; ++p) {
            const CodePageFolding& page = CodePageFoldings[p];
            EXPECT_EQ(CodePageKey(page, c.A) == CodePageKey(page, c.B), c.Same[p])
                << c.A << " / " << c.B << " in code page " << page.CodePage;
        }
    }
}

// A lead byte at the very end has no second byte to take.
TEST(CodePageKey, ALeadByteAtTheEndIsAUnitOfItsOwn) {
    const CodePageFolding& page = CodePageFoldings[3];
    ASSERT_EQ(page.CodePage, 932u);
    EXPECT_EQ(CodePageKey(page, "A\x82").size(), 2u);
    EXPECT_EQ(CodePageKey(page, "A\x82\x60").size(), 2u);
    EXPECT_EQ(CodePageKey(page, "\x82\\").size(), 1u);
}

} // namespace
