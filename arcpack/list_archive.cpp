#include "list_archive.h"

#include "archive_entry.h"
#include "console.h"
#include "host.h"
#include "list_reader.h"
#include "member_name.h"
#include "pack_all.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace arcpack {

using namespace archive;
using namespace archive_host;

namespace {

// Entries fetched per read: a directory of millions costs few calls.
constexpr std::size_t EntriesPerRead = 512;
unsigned char Directory[EntriesPerRead * EntrySize];

// The name as a line can hold it: a control character, a line end above
// all, shown as \xNN, as arcpack's refusals show it.
std::string Shown(const char* name, bool& changed) {
    std::string shown;
    changed = false;
    for (const char* at = name; *at != '\0'; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte < 0x20 || byte == 0x7F) {
            constexpr char Hex[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += Hex[byte >> 4];
            shown += Hex[byte & 0xF];
            changed = true;
        } else {
            shown += *at;
        }
    }
    return shown;
}

// What the extractor would refuse of the member, in the order it meets it
// (the name, then the data), or what keeps its line from standing for it.
std::string WhyNot(const ArchiveEntry& entry, bool shownChanged, std::uint64_t length) {
    if (const char* why = WhyNotPlain(entry.Name, HostNameRules)) {
        return std::string("the extractor refuses it: ") + why;
    }
    if (entry.Size < 0) {
        return "the extractor refuses it: it has a negative size";
    }
    // The offset's 32 bits are a position from 0 to 2^32 - 1.
    const std::uint64_t end = std::uint64_t{static_cast<std::uint32_t>(entry.Offset)} +
                              static_cast<std::uint64_t>(entry.Size);
    if (entry.Size > 0 && end > length) {
        return "the extractor refuses it: its data ends at byte " + std::to_string(end) +
               ", past the end of the archive (" + std::to_string(length) + " bytes)";
    }
    if (entry.Name[0] == '\0') {
        return "an empty name: the extractor writes its data to standard output, and no line "
               "of a list names it";
    }
    if (shownChanged) {
        return "a control character in the name, shown as \\xNN: no line of a list holds it";
    }
    return std::string();
}

// The line on standard error goes after the standard-output lines before
// it, so that the two read in order where they meet.
bool Tell(std::string_view about, const std::string& why, bool fromCommandLine = false) {
    if (ConsoleFlush() != 0) {
        Report("standard output", FailureText());
        return false;
    }
    Report(about, why.c_str(), fromCommandLine);
    return true;
}

} // namespace

int ListArchive(const char* path) {
    HostFile archive{};
    std::uint64_t length = 0;
    if (HostOpen(path, ReadAs::Archive, archive) != 0 || !HostFileSize(archive, length)) {
        Report(path, FailureText(), true);
        return 1;
    }
    std::size_t arrived = 0;
    unsigned char endField[4];
    if (const int code = HostRead(archive, endField, sizeof endField, arrived); code != 0) {
        Report(path,
               code == ShortRead ? "shorter than the 4 bytes that say where the directory ends"
                                 : FailureText(),
               true);
        return 1;
    }
    const std::int64_t directoryEnd = DecodeInt32(endField);
    if (directoryEnd < 4) {
        Report(path,
               ("the directory ends at byte " + std::to_string(directoryEnd) +
                ", before it starts at byte 4; the extractor takes it for no member")
                   .c_str(),
               true);
        return 1;
    }
    int status = 0;
    // As the extractor reads them: every entry that starts below the end,
    // the last one whole even when it reaches past it.
    const auto span = static_cast<std::uint64_t>(directoryEnd - 4);
    const std::uint64_t entries = (span + EntrySize - 1) / EntrySize;
    // Past the end of the file, where it ends matters no more.
    if (span % EntrySize != 0 && static_cast<std::uint64_t>(directoryEnd) <= length) {
        Report(path,
               ("the directory ends at byte " + std::to_string(directoryEnd) +
                ", inside an entry (entries are 21 bytes from byte 4); the extractor reads "
                "that entry whole")
                   .c_str(),
               true);
        status = 1;
    }
    const std::uint64_t held = length < 4 ? 0 : (length - 4) / EntrySize;
    const std::uint64_t whole = entries < held ? entries : held;
    for (std::uint64_t done = 0; done < whole;) {
        const std::uint64_t left = whole - done;
        const std::size_t count = left < EntriesPerRead ? static_cast<std::size_t>(left)
                                                        : EntriesPerRead;
        const int code = HostRead(archive, Directory, count * EntrySize, arrived);
        if (code != 0 && code != ShortRead) {
            Tell(path, FailureText(), true);
            return 1;
        }
        // An archive that shrank since it was measured has no system error
        // to tell: the entries that arrived whole are listed, then where it
        // ends now.
        const std::size_t got = code == 0 ? count : arrived / EntrySize;
        for (std::size_t i = 0; i < got; ++i) {
            unsigned char raw[EntrySize];
            std::memcpy(raw, Directory + i * EntrySize, EntrySize);
            const ArchiveEntry entry = DecodeEntry(raw);
            bool changed = false;
            const std::string line = ListLine(Shown(entry.Name, changed), entry.Offset,
                                              entry.Size);
            const std::string ended = line + "\r\n";
            if (ConsolePut(ended.data(), ended.size()) != 0) {
                Tell("standard output", FailureText());
                return 1;
            }
            const std::string why = WhyNot(entry, changed, length);
            if (!why.empty()) {
                if (!Tell(line, why)) {
                    return 1;
                }
                status = 1;
            }
        }
        if (code == ShortRead) {
            const std::uint64_t end = 4 + done * EntrySize + arrived;
            Tell(path,
                 "the directory ends at byte " + std::to_string(directoryEnd) +
                     ", past the end of the archive, which shrank to " + std::to_string(end) +
                     " bytes while it was read",
                 true);
            return 1;
        }
        done += count;
    }
    if (whole < entries) {
        const std::string why =
            static_cast<std::uint64_t>(directoryEnd) > length
                ? "the directory ends at byte " + std::to_string(directoryEnd) +
                      ", past the end of the archive (" + std::to_string(length) + " bytes)"
                : "the directory's last entry, read whole, ends past the end of the archive (" +
                      std::to_string(length) + " bytes)";
        if (!Tell(path, why, true)) {
            return 1;
        }
        status = 1;
    }
    if (ConsoleFlush() != 0) {
        Report("standard output", FailureText());
        return 1;
    }
    return status;
}

} // namespace arcpack
