/*
 * Groups a code page's bytes and byte pairs by the upper-cased character the system converts them
 * to. FoldingOf first collects those characters through UpperOf, then walks them once to give each
 * unit its class. For a code page the system does not know, it returns before touching out.
 */
#include "system_folding.h"

#include <windows.h>

#include <map>

extern "C" WCHAR NTAPI RtlUpcaseUnicodeChar(WCHAR c);

namespace {

// The upper-cased character of the bytes, or a value of its own above any
// character when they do not convert to exactly one.
std::uint32_t UpperOf(unsigned codePage, const char* bytes, int count, std::uint32_t unit) {
    wchar_t wide[4];
    const int n = MultiByteToWideChar(codePage, 0, bytes, count, wide, 4);
    if (n != 1) {
        // If unit 0x8130 does not convert to one character it gives 0x18130, so it shares its
        // class with no other unit.
        return 0x10000 + unit;
    }
    return RtlUpcaseUnicodeChar(wide[0]);
}

} // namespace

bool FoldingOf(unsigned codePage, SystemFolding& out) {
    CPINFOEXW info;
    if (!GetCPInfoExW(codePage, 0, &info)) {
        return false;
    }
    out.CodePage = codePage;
    out.Class.assign(65536, 0);
    out.Converts.assign(65536, false);
    out.PairsAreOneCharacter = true;
    std::vector<std::uint32_t> upper(65536, 0);
    std::vector<bool> used(65536, false);
    for (unsigned b = 1; b < 256; ++b) {
        out.Lead[b] = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(b)) != 0;
        const char one = static_cast<char>(b);
        upper[b] = UpperOf(codePage, &one, 1, b);
        used[b] = true;
        if (!out.Lead[b]) {
            continue;
        }
        // Units with a zero second byte are skipped and keep class 0.
        for (unsigned t = 1; t < 256; ++t) {
            const char two[2] = {static_cast<char>(b), static_cast<char>(t)};
            const std::uint32_t unit = b << 8 | t;
            wchar_t wide[4];
            if (MultiByteToWideChar(codePage, 0, two, 2, wide, 4) != 1) {
                out.PairsAreOneCharacter = false;
            }
            upper[unit] = UpperOf(codePage, two, 2, unit);
            used[unit] = true;
            // Without the flag an invalid pair may become the default character and still count as
            // one; with it the call fails.
            out.Converts[unit] =
                MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, two, 2, wide, 4) == 1;
        }
    }
    out.Lead[0] = false;
    // Units in rising order: the first of each character is its class.
    std::map<std::uint32_t, std::uint16_t> first;
    for (std::uint32_t unit = 1; unit < 65536; ++unit) {
        if (used[unit]) {
            // emplace leaves an existing entry alone: 'A' (0x41) enters first, so 'a' (0x61) gets
            // class 0x41.
            const auto found = first.emplace(upper[unit], static_cast<std::uint16_t>(unit)).first;
            out.Class[unit] = found->second;
        }
    }
    return true;
}
