/*
 * Finds names that Windows would take for one file. CodePageKey reduces a name to the classes of
 * its characters, so that names of one file get equal keys, and SameFileOnWindows sorts these keys
 * under each folding to find the earliest name each one clashes with. The foldings come in through
 * function pointers; EveryCodePage supplies those of the table here.
 */
#include "code_page_key.h"

#include "code_page_tables.h"
#include "member_name.h"

#include <algorithm>
#include <cstdint>

namespace archive {

// The single-byte pages have null double-byte tables, so UnitClass must get no unit above 255 for
// them. The order here is also the order of the pages in messages.
const CodePageFolding CodePageFoldings[CodePageCount] = {
    {1252, Single1252, nullptr, nullptr, nullptr, 0, 0},
    {1250, Single1250, nullptr, nullptr, nullptr, 0, 0},
    {1251, Single1251, nullptr, nullptr, nullptr, 0, 0},
    {932, Single932, Lead932, Converts932, Doubles932, std::size(Doubles932), DefaultClass932},
};

std::uint16_t UnitClass(const CodePageFolding& page, std::uint16_t unit) {
    if (unit < 256) {
        return page.Single[unit];
    }
    // The binary search relies on Doubles being sorted by rising Unit.
    const DoubleClass* end = page.Doubles + page.DoubleCount;
    const DoubleClass* found = std::lower_bound(
        page.Doubles, end, unit, [](const DoubleClass& a, std::uint16_t u) { return a.Unit < u; });
    if (found != end && found->Unit == unit) {
        return found->Class;
    }
    const unsigned lead = unit >> 8;
    const unsigned trail = unit & 0xFF;
    // The trail's top two bits choose one of the lead's four 64-bit words, the low six the bit in
    // it. Unit 0x8341 has lead 0x83 and trail 0x41, so it reads row 3, word 1, bit 1.
    const bool converts = (page.Converts[lead - 0x80][trail >> 6] >> (trail & 63) & 1) != 0;
    return converts ? unit : page.DefaultClass;
}

std::u16string CodePageKey(const CodePageFolding& page, std::string_view name) {
    std::u16string key;
    std::u16string component;
    const auto endComponent = [&] {
        const bool here = component.empty() || component == u".";
        if (!here) {
            // The 0 goes in only between components that are kept, so `.\a//b` and `a\b` both give
            // the classes of a, a 0 and the class of b.
            if (!key.empty()) {
                key += u'\0';
            }
            key += component;
        }
        component.clear();
    };
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        // A lead byte takes the next one with it, whatever it is: a `\`
        // there is part of a character, not a separator.
        if (page.Lead != nullptr && page.Lead[byte] && i + 1 < name.size()) {
            const auto trail = static_cast<unsigned char>(name[++i]);
            component += static_cast<char16_t>(
                UnitClass(page, static_cast<std::uint16_t>(byte << 8 | trail)));
        } else if (IsSeparator(name[i])) {
            endComponent();
        } else {
            // A lead byte that ends the name has no partner and also lands here, taken by its
            // single-byte class.
            component += static_cast<char16_t>(page.Single[byte]);
        }
    }
    // The last component has no separator after it to close it.
    endComponent();
    return key;
}

namespace {

unsigned EveryCodePageNumber(std::size_t folding) {
    return CodePageFoldings[folding].CodePage;
}

std::u16string EveryCodePageKey(std::size_t folding, std::string_view name) {
    return CodePageKey(CodePageFoldings[folding], name);
}

struct Keyed {
    std::u16string Key;
    std::uint32_t Index;
};

constexpr std::uint32_t Nobody = UINT32_MAX;

} // namespace

const NameFoldings EveryCodePage = {CodePageCount, EveryCodePageNumber, EveryCodePageKey};

std::vector<std::string> SameFileOnWindows(const std::vector<std::string_view>& names,
                                           const NameFoldings& foldings) {
    // For each folding and name, the first name with the same key, when that
    // is not the name itself. Sorting keeps the memory to one key a name.
    std::vector<std::vector<std::uint32_t>> firstOf(
        foldings.Count, std::vector<std::uint32_t>(names.size(), Nobody));
    for (std::size_t f = 0; f < foldings.Count; ++f) {
        std::vector<Keyed> keys;
        keys.reserve(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            keys.push_back(Keyed{foldings.Key(f, names[i]), static_cast<std::uint32_t>(i)});
        }
        // Sorted by key, then by place in the list.
        std::sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
            return a.Key != b.Key ? a.Key < b.Key : a.Index < b.Index;
        });
        // Equal keys are now neighbours and first marks the start of their run. If names 0, 2 and
        // 5 share a key, the entries of 2 and 5 become 0, while that of 0 stays Nobody.
        for (std::size_t i = 1, first = 0; i < keys.size(); ++i) {
            if (keys[i].Key != keys[first].Key) {
                first = i;
            } else {
                firstOf[f][keys[i].Index] = keys[first].Index;
            }
        }
    }
    // Each name against the first it clashes with, and the code pages where
    // it does when not all of them.
    std::vector<std::string> why(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::uint32_t earliest = Nobody;
        for (std::size_t f = 0; f < foldings.Count; ++f) {
            // Nobody is the largest 32-bit value, so any real index wins the minimum.
            earliest = std::min(earliest, firstOf[f][i]);
        }
        if (earliest == Nobody) {
            continue;
        }
        std::string pages;
        std::size_t count = 0;
        for (std::size_t f = 0; f < foldings.Count; ++f) {
            // A folding that pairs this name with a later one than earliest is not listed: if 1252
            // gives name 0 and 1250 gives name 3, the message names 0 and code page 1252 only.
            if (firstOf[f][i] == earliest) {
                pages += (count++ == 0 ? "" : ", ") + std::to_string(foldings.CodePage(f));
            }
        }
        why[i] = "the same file as " + std::string(names[earliest]) + " on Windows";
        if (count < foldings.Count) {
            why[i] += (count == 1 ? " in code page " : " in code pages ") + pages;
        }
    }
    return why;
}

} // namespace archive
