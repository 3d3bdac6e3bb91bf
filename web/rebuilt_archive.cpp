/*
 * Builds the directory in passes: each name is checked alone, then all names against one another,
 * and only then is the buffer sized and filled, one entry per member in list order. The first
 * failure ends the work with its reason in line. The passes share one index, so sizes must hold an
 * element for every name.
 */
#include "rebuilt_archive.h"

#include "archive_entry.h"
#include "code_page_key.h"
#include "new_archive.h"
#include "portable_name.h"

#include <cstring>
#include <string_view>

namespace web {

using namespace archive;

bool NewDirectory(const std::vector<std::string>& names, const std::vector<std::uint64_t>& sizes,
                  ByteBuffer& directory, std::string& line) {
    if (names.empty()) {
        line = "standard input: the list names no member";
        return false;
    }
    for (const std::string& name : names) {
        if (const char* why = WhyNotPortable(name.data(), name.size())) {
            line = name + ": " + why;
            return false;
        }
    }
    // arcpack's refusal under every code page archives are extracted in.
    const std::vector<std::string> clashes =
        SameFileOnWindows(std::vector<std::string_view>(names.begin(), names.end()), EveryCodePage);
    // A clash is found at its name's own index; an empty string there means the name clashes with
    // none.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!clashes[i].empty()) {
            line = names[i] + ": " + clashes[i];
            return false;
        }
    }
    Layout layout = StartLayout(names.size());
    if (layout.End > OffsetMax || !Resize(directory, static_cast<std::size_t>(layout.End))) {
        line = "not enough memory";
        return false;
    }
    // The directory opens with its own length in four bytes, stored before the loop hands layout
    // to PlaceMember.
    EncodeInt32(static_cast<std::int32_t>(layout.End), directory.Data);
    for (std::size_t i = 0; i < names.size(); ++i) {
        ArchiveEntry entry{};
        if (!PlaceMember(layout, names[i], sizes[i], entry)) {
            line = names[i] + ": the archive would pass 2147483647 bytes, the most its offsets "
                              "reach";
            // Entries before this one are already written, so the half-filled buffer is given up.
            Release(directory);
            return false;
        }
        unsigned char raw[EntrySize];
        EncodeEntry(entry, raw);
        std::memcpy(directory.Data + 4 + i * EntrySize, raw, EntrySize);
    }
    return true;
}

} // namespace web
