// arcpack's list reader over arbitrary bytes: every name it gives is a
// line without a line feed, blank only when announced as such, the names
// read back the same from a list written out again, and a name announced as
// the extractor announces it reads back as that name.

#include "fuzz_target.h"

#include "announce.h"
#include "archive_entry.h"
#include "list_reader.h"

#include <cstring>
#include <string>
#include <string_view>

using namespace archive;
using namespace arcpack;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    MemberList list{};
    if (!ReadList(bytes, list)) {
        // Only a list marked as UTF-16 can fail to decode.
        FUZZ_CHECK(size >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF"));
        return 0;
    }
    std::string again = "\n"; // a first blank line: no byte-order mark
    for (const std::string_view name : list.Names) {
        FUZZ_CHECK(name.find('\n') == std::string_view::npos);
        if (!list.Unicode) {
            FUZZ_CHECK(bytes.find(name) != std::string_view::npos);
        }
        if (name.find_first_not_of(" \t") == std::string_view::npos) {
            // Only the announcement of an empty or blank name gives one.
            again += "Extracting " + std::string(name) + " @ 0, size 0...\r\n";
        } else {
            again += std::string(name) + "\r\n";
        }

        if (name.size() <= NameSize && name.find('\0') == std::string_view::npos) {
            ArchiveEntry entry{};
            entry.Offset = static_cast<std::int32_t>(size);
            entry.Size = -static_cast<std::int32_t>(name.size());
            std::memcpy(entry.Name, name.data(), name.size());
            char line[AnnouncementMax];
            const std::size_t length = FormatAnnouncement(entry, line);
            // Without its CR LF, as the reader sees a line.
            FUZZ_CHECK(AnnouncedName(std::string_view(line, length - 2)) == name);
        }
    }
    MemberList back{};
    FUZZ_CHECK(ReadList(again, back) && !back.Unicode);
    FUZZ_CHECK(back.Names.size() == list.Names.size());
    for (std::size_t i = 0; i < back.Names.size(); ++i) {
        const std::string_view name = list.Names[i];
        const bool blank = name.find_first_not_of(" \t") == std::string_view::npos;
        FUZZ_CHECK(back.Names[i] == (blank ? name : AnnouncedName(name)));
    }
    return 0;
}
