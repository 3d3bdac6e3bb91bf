#pragma once
// Member names as Windows tells files apart under an ANSI code page: the
// Windows extractor reads a name's bytes in the code page of the system it
// runs on, and the file system then ignores the case of every character, not
// only of ASCII letters (é and É, bytes E9 and C9 in code page 1252, are one
// file there). arcpack refuses two names that are one file under any of
// the code pages the archives are extracted in.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace archive {

// A byte b is the unit b; in a double-byte code page a lead byte L and the
// byte T after it are the unit L << 8 | T. Units of one class are one
// character once upper-cased; a class is named by its smallest unit.
struct DoubleClass {
    std::uint16_t Unit;
    std::uint16_t Class;
};

struct CodePageFolding {
    unsigned CodePage;
    const std::uint16_t* Single; // 256 classes, one for each byte alone
    // Double-byte code pages only, else null.
    const bool* Lead;                   // 256 flags
    const std::uint64_t (*Converts)[4]; // per lead byte less 0x80: a bit per byte after it
    // The units whose class is not themselves, by rising unit, apart from
    // those that do not convert: all of those make the default character.
    const DoubleClass* Doubles;
    std::size_t DoubleCount;
    std::uint16_t DefaultClass;
};

// Code pages 1252 (Western), 1250 (Central European), 1251 (Cyrillic) and
// 932 (Japanese), the ANSI code pages names are read in.
inline constexpr std::size_t CodePageCount = 4;
extern const CodePageFolding CodePageFoldings[CodePageCount];

// The class of one unit under the code page.
std::uint16_t UnitClass(const CodePageFolding& page, std::uint16_t unit);

// The name as Windows tells files apart under the code page: the class of
// each unit, a 0 between components (`\` or `/`, never the second byte of a
// double-byte unit), and no empty or `.` components. Two names with one key
// are one file there.
std::u16string CodePageKey(const CodePageFolding& page, std::string_view name);

// The ways names are keyed to tell the files of a Windows system apart:
// Count foldings, each reading names in its code page. A Windows host has
// the one of its own system; elsewhere all of CodePageFoldings stand in.
struct NameFoldings {
    std::size_t Count;
    unsigned (*CodePage)(std::size_t folding);
    std::u16string (*Key)(std::size_t folding, std::string_view name);
};

// CodePageFoldings as NameFoldings.
extern const NameFoldings EveryCodePage;

// For each name, why it may not be packed with the ones before it, in words
// for the user: "the same file as EARLIER on Windows", EARLIER being the
// first name with the same key under any folding, and " in code page 1252"
// or " in code pages 1252, 1250" after it when the keys are equal under only
// those. Empty for a name that is no earlier one's file.
std::vector<std::string> SameFileOnWindows(const std::vector<std::string_view>& names,
                                           const NameFoldings& foldings);

} // namespace archive
