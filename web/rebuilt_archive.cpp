#include "rebuilt_archive.h"

#include "archive_entry.h"
#include "code_page_key.h"
#include "new_archive.h"
#include "portable_name.h"

#include <cstring>
#include <map>

namespace web {

using namespace archive;

namespace {

// arcpack's refusal of a name that is one file on Windows with an earlier
// one, under any of the code pages archives are extracted in.
bool SameFileOnWindows(const std::vector<std::string>& names, std::string& line) {
    // Per code page, the first member of each key.
    std::vector<std::vector<std::size_t>> firstOf(CodePageCount);
    for (std::size_t p = 0; p < CodePageCount; ++p) {
        std::map<std::u16string, std::size_t> first;
        for (std::size_t i = 0; i < names.size(); ++i) {
            firstOf[p].push_back(
                first.emplace(CodePageKey(CodePageFoldings[p], names[i]), i).first->second);
        }
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::size_t earliest = i;
        for (std::size_t p = 0; p < CodePageCount; ++p) {
            earliest = firstOf[p][i] < earliest ? firstOf[p][i] : earliest;
        }
        if (earliest == i) {
            continue;
        }
        std::string pages;
        std::size_t count = 0;
        for (std::size_t p = 0; p < CodePageCount; ++p) {
            if (firstOf[p][i] == earliest) {
                pages += (count++ == 0 ? "" : ", ") + std::to_string(CodePageFoldings[p].CodePage);
            }
        }
        line = names[i] + ": the same file as " + names[earliest] + " on Windows";
        if (count < CodePageCount) {
            line += (count == 1 ? " in code page " : " in code pages ") + pages;
        }
        return true;
    }
    return false;
}

} // namespace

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
    if (SameFileOnWindows(names, line)) {
        return false;
    }
    Layout layout = StartLayout(names.size());
    if (layout.End > OffsetMax || !Resize(directory, static_cast<std::size_t>(layout.End))) {
        line = "not enough memory";
        return false;
    }
    EncodeInt32(static_cast<std::int32_t>(layout.End), directory.Data);
    for (std::size_t i = 0; i < names.size(); ++i) {
        ArchiveEntry entry{};
        if (!PlaceMember(layout, names[i], sizes[i], entry)) {
            line = names[i] + ": the archive would pass 2147483647 bytes, the most its offsets "
                              "reach";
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
