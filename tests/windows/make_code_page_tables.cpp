// Writes archive/code_page_tables.h from the system's own conversions, on
// Windows or under wine:
//   wine make_code_page_tables.exe | tr -d '\r' > archive/code_page_tables.h
// code_page_tables_test holds the committed file to the same conversions.

#include "system_folding.h"

#include <cstdio>

namespace {

constexpr unsigned Pages[] = {1252, 1250, 1251, 932};

bool Write(const SystemFolding& page) {
    const unsigned cp = page.CodePage;
    std::printf("\ninline constexpr std::uint16_t Single%u[256] = {", cp);
    for (unsigned b = 0; b < 256; ++b) {
        std::printf("%s0x%04X,", b % 8 == 0 ? "\n    " : " ", page.Class[b]);
    }
    std::printf("\n};\n");
    bool lead = false;
    for (unsigned b = 0; b < 256; ++b) {
        lead = lead || page.Lead[b];
        if (page.Lead[b] && b < 0x80) {
            std::fprintf(stderr, "code page %u: lead byte %02X below 0x80\n", cp, b);
            return false;
        }
    }
    if (!lead) {
        return true;
    }
    if (!page.PairsAreOneCharacter) {
        std::fprintf(stderr, "code page %u: a lead byte and the next are not one character\n", cp);
        return false;
    }
    std::printf("\ninline constexpr bool Lead%u[256] = {", cp);
    for (unsigned b = 0; b < 256; ++b) {
        std::printf("%s%d,", b % 16 == 0 ? "\n    " : " ", page.Lead[b] ? 1 : 0);
    }
    std::printf("\n};\n\ninline constexpr std::uint64_t Converts%u[128][4] = {", cp);
    for (unsigned l = 0x80; l < 0x100; ++l) {
        std::printf("\n    {");
        for (unsigned word = 0; word < 4; ++word) {
            unsigned long long bits = 0;
            for (unsigned t = 0; t < 64; ++t) {
                if (page.Lead[l] && page.Converts[l << 8 | (word * 64 + t)]) {
                    bits |= 1ull << t;
                }
            }
            std::printf("%s0x%016llXull", word == 0 ? "" : ", ", bits);
        }
        std::printf("},");
    }
    // The default character's class: the one that most units that do not
    // convert share.
    std::vector<unsigned> count(65536, 0);
    for (unsigned unit = 0x100; unit < 65536; ++unit) {
        if (page.Lead[unit >> 8] && (unit & 0xFF) != 0 && !page.Converts[unit]) {
            ++count[page.Class[unit]];
        }
    }
    unsigned fallback = 0;
    for (unsigned c = 0; c < 65536; ++c) {
        fallback = count[c] > count[fallback] ? c : fallback;
    }
    std::printf("\n};\n\ninline constexpr std::uint16_t DefaultClass%u = 0x%04X;\n", cp, fallback);
    std::printf("\ninline constexpr DoubleClass Doubles%u[] = {", cp);
    unsigned listed = 0;
    for (unsigned unit = 0x100; unit < 65536; ++unit) {
        if (!page.Lead[unit >> 8] || (unit & 0xFF) == 0) {
            continue;
        }
        const unsigned implied = page.Converts[unit] ? unit : fallback;
        if (page.Class[unit] != implied) {
            std::printf("%s{0x%04X, 0x%04X},", listed % 4 == 0 ? "\n    " : " ", unit,
                        page.Class[unit]);
            ++listed;
        }
    }
    std::printf("\n};\n");
    return true;
}

} // namespace

int main() {
    std::printf("#pragma once\n"
                "// Made by tests/windows/make_code_page_tables.exe from the system's own\n"
                "// conversions (MultiByteToWideChar, then RtlUpcaseUnicodeChar); do not edit.\n"
                "// code_page_tables_test holds it to them. See code_page_key.h for the form.\n\n"
                "#include \"code_page_key.h\"\n\n#include <cstdint>\n\n"
                "namespace archive {\n\n"
                "// Rows of 8 or 16 bytes, as the code pages are usually shown.\n"
                "// clang-format off\n");
    for (const unsigned cp : Pages) {
        SystemFolding page{};
        if (!FoldingOf(cp, page)) {
            std::fprintf(stderr, "code page %u: not known to the system\n", cp);
            return 1;
        }
        if (!Write(page)) {
            return 1;
        }
    }
    std::printf("\n// clang-format on\n\n} // namespace archive\n");
    return 0;
}
