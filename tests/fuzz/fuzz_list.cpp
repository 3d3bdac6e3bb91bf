// arcpack's list both ways over arbitrary bytes.
//
// As a list: every name the reader gives is a line without a line feed or
// a CR, blank only when announced as such, the names read back the same
// from a list written out again, and a name in the extractor's
// announcement or in arcpack --list's line reads back as that name.
//
// As an archive, listed over the in-memory host: no more lines than the
// file holds entries, each line read back as the name it shows, and a
// status of 0 only when nothing was said on standard error.

#include "fuzz_target.h"

#include "announce.h"
#include "archive_entry.h"
#include "host_fake.h"
#include "list_archive.h"
#include "list_reader.h"

#include <cstring>
#include <string>
#include <string_view>

using namespace archive;
using namespace arcpack;

namespace {

void CheckAsList(std::string_view bytes) {
    MemberList list{};
    if (!ReadList(bytes, list)) {
        FUZZ_CHECK(list.Problem != nullptr);
        return;
    }
    std::string again = "\n"; // a first blank line: no byte-order mark
    for (const std::string_view name : list.Names) {
        FUZZ_CHECK(name.find('\n') == std::string_view::npos);
        FUZZ_CHECK(name.find('\r') == std::string_view::npos);
        FUZZ_CHECK(name.find('\0') == std::string_view::npos);
        if (!list.Unicode) {
            FUZZ_CHECK(bytes.find(name) != std::string_view::npos);
        }
        const bool markFirst = name.starts_with("\xEF\xBB\xBF") || name.starts_with("\xFF\xFE") ||
                               name.starts_with("\xFE\xFF");
        if (name.find_first_not_of(" \t") == std::string_view::npos || markFirst) {
            // Only a line of an empty or blank name gives one, and a bare
            // name that starts with a mark's bytes reads as a mark.
            again += "Extracting " + std::string(name) + " @ 0, size 0...\r\n";
        } else {
            again += std::string(name) + "\r\n";
        }

        FUZZ_CHECK(LineName(ListLine(name, -1, static_cast<std::int32_t>(bytes.size()))) == name);
        if (name.size() <= NameSize) {
            ArchiveEntry entry{};
            entry.Offset = static_cast<std::int32_t>(bytes.size());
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
        FUZZ_CHECK(back.Names[i] == (blank ? name : LineName(name)));
    }
}

void CheckAsArchive(const std::uint8_t* data, std::size_t size) {
    fake::Reset(std::vector<unsigned char>(data, data + size));
    const int status = ListArchive("a.arc");
    FUZZ_CHECK(status == 0 || status == 1);
    FUZZ_CHECK((status == 0) == fake::State.Errors.empty());
    const std::string listed = fake::State.Console;
    std::size_t lines = 0;
    for (std::size_t at = 0; at < listed.size(); ++lines) {
        const std::size_t end = listed.find("\r\n", at);
        FUZZ_CHECK(end != std::string::npos);
        const std::string_view line = std::string_view(listed).substr(at, end - at);
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos);
        // The name shown is the line less its " @ OFFSET, size SIZE" (or,
        // for a name that starts as a mark does, the extractor's line).
        const std::string_view name = LineName(line);
        FUZZ_CHECK(name.size() < line.size() && name.size() <= 4 * NameSize);
        at = end + 2;
    }
    FUZZ_CHECK(size >= 4 || lines == 0);
    FUZZ_CHECK(lines <= (size < 4 ? 0 : (size - 4) / EntrySize));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckAsList(std::string_view(reinterpret_cast<const char*>(data), size));
    CheckAsArchive(data, size);
    return 0;
}
