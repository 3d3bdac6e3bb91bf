#include "directory_rows.h"

#include "announce.h"
#include "code_page_key.h"

#include <map>

namespace web {

using namespace archive;

bool ReadDirectoryExtent(const unsigned char* first, std::uint64_t length,
                         DirectoryExtent& extent) {
    if (length < 4) {
        return false;
    }
    extent.End = DecodeInt32(first);
    // The extractor reads an entry for as long as one starts below the end.
    const std::uint64_t named =
        extent.End > 4 ? (static_cast<std::uint64_t>(extent.End) - 4 + EntrySize - 1) / EntrySize
                       : 0;
    const std::uint64_t held = (length - 4) / EntrySize;
    extent.Entries = named < held ? named : held;
    extent.CutShort = held < named;
    return true;
}

DirectoryRow DescribeEntry(const unsigned char (&raw)[EntrySize], std::uint64_t length) {
    DirectoryRow row{};
    row.Entry = DecodeEntry(raw);
    row.WindowsRefusal = WhyNotPlain(row.Entry.Name, NameRules::Windows);
    char line[AnnouncementMax];
    // The line as the extractor prints it, less its CR LF.
    row.Line.assign(line, FormatAnnouncement(row.Entry, line) - 2);
    // In the extractor's order: the name before the line, the size and the
    // data after it. The seek takes the offset as unsigned.
    const std::uint64_t end = std::uint64_t{static_cast<std::uint32_t>(row.Entry.Offset)} +
                              (row.Entry.Size > 0 ? static_cast<std::uint64_t>(row.Entry.Size) : 0);
    if (const char* why = WhyNotPlain(row.Entry.Name, NameRules::Posix)) {
        row.Fate = MemberFate::Refused;
        row.Stop = why;
    } else if (row.Entry.Size < 0) {
        row.Fate = MemberFate::NegativeSize;
        row.Stop = "has a negative size";
    } else if (end > length) {
        row.Fate = MemberFate::PastTheEnd;
        row.Stop = "unexpected end of the archive";
    } else {
        row.Fate = row.Entry.Name[0] == '\0' ? MemberFate::ToConsole : MemberFate::Written;
    }
    return row;
}

namespace {

// The file a name writes on POSIX hosts: its components, without the empty
// and `.` ones the system passes over.
std::u16string PosixKey(const std::string& name) {
    std::u16string key;
    std::string component;
    const auto endComponent = [&] {
        if (!component.empty() && component != ".") {
            if (!key.empty()) {
                key += u'\0';
            }
            for (const char c : component) {
                key += static_cast<char16_t>(static_cast<unsigned char>(c) + 1);
            }
        }
        component.clear();
    };
    for (const char c : name) {
        if (IsSeparator(c)) {
            endComponent();
        } else {
            component += c;
        }
    }
    endComponent();
    return key;
}

} // namespace

std::vector<std::int32_t> LaterSameFile(const std::vector<std::string>& names, NameRules rules,
                                        unsigned codePage) {
    const CodePageFolding* page = &CodePageFoldings[0];
    for (const CodePageFolding& folding : CodePageFoldings) {
        if (folding.CodePage == codePage) {
            page = &folding;
        }
    }
    std::vector<std::int32_t> later(names.size(), -1);
    std::map<std::u16string, std::int32_t> last;
    for (std::size_t i = names.size(); i-- > 0;) {
        // An empty name writes no file.
        if (names[i].empty()) {
            continue;
        }
        const std::u16string key =
            rules == NameRules::Posix ? PosixKey(names[i]) : CodePageKey(*page, names[i]);
        const auto [at, added] = last.emplace(key, static_cast<std::int32_t>(i));
        if (!added) {
            later[i] = at->second;
        }
    }
    return later;
}

} // namespace web
