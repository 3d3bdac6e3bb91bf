#include "code_page_key.h"

#include "code_page_tables.h"
#include "member_name.h"

#include <algorithm>

namespace archive {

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
    const DoubleClass* end = page.Doubles + page.DoubleCount;
    const DoubleClass* found = std::lower_bound(
        page.Doubles, end, unit, [](const DoubleClass& a, std::uint16_t u) { return a.Unit < u; });
    if (found != end && found->Unit == unit) {
        return found->Class;
    }
    const unsigned lead = unit >> 8;
    const unsigned trail = unit & 0xFF;
    const bool converts = (page.Converts[lead - 0x80][trail >> 6] >> (trail & 63) & 1) != 0;
    return converts ? unit : page.DefaultClass;
}

std::u16string CodePageKey(const CodePageFolding& page, std::string_view name) {
    std::u16string key;
    std::u16string component;
    const auto endComponent = [&] {
        const bool here = component.empty() || component == u".";
        if (!here) {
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
            component += static_cast<char16_t>(page.Single[byte]);
        }
    }
    endComponent();
    return key;
}

} // namespace archive
