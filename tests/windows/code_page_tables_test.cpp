#include "code_page_key.h"
#include "system_folding.h"

#include <gtest/gtest.h>

using namespace archive;

namespace {

// Every unit's class in the committed tables is the class the system's own
// conversion gives it: two names are one key exactly when they are one file.
TEST(CodePageTables, HoldTheSystemsOwnFolding) {
    for (const CodePageFolding& page : CodePageFoldings) {
        SystemFolding system{};
        ASSERT_TRUE(FoldingOf(page.CodePage, system)) << page.CodePage;
        EXPECT_TRUE(system.PairsAreOneCharacter) << page.CodePage;
        int wrong = 0;
        for (unsigned unit = 1; unit < 65536 && wrong < 10; ++unit) {
            const unsigned lead = unit >> 8;
            const bool isUnit = lead == 0 || (system.Lead[lead] && (unit & 0xFF) != 0);
            if (lead == 0) {
                EXPECT_EQ(page.Lead != nullptr && page.Lead[unit], system.Lead[unit])
                    << page.CodePage << " lead byte " << unit;
            }
            if (!isUnit) {
                continue;
            }
            const unsigned committed = UnitClass(page, static_cast<std::uint16_t>(unit));
            if (committed != system.Class[unit]) {
                ++wrong;
                ADD_FAILURE() << "code page " << page.CodePage << " unit " << std::hex << unit
                              << ": " << committed << " committed, " << system.Class[unit]
                              << " from the system";
            }
        }
    }
}

} // namespace
