/*
 * Builds an archive from a list of names: a 4-byte directory end, one entry per member, then the
 * members' bytes in the same order. PackAll runs CheckNames and CheckFiles over the list before it
 * creates anything; PutDirectory and CopyMember then fill the shared static Buffer, which WriteOut
 * empties. The sizes CheckFiles recorded fix the directory's offsets, so a member whose size
 * differs when it is copied ends the run. From creating the archive on, each failure goes through
 * Failed, which discards it.
 */
#include "pack_all.h"

#include "announce.h"
#include "archive_entry.h"
#include "console.h"
#include "host.h"
#include "list_reader.h"
#include "member_name.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The highest offset the archive may reach: entries take offsets and sizes as signed 32-bit
// integers, so 2^31 - 1.
constexpr std::uint64_t OffsetMax = 0x7FFFFFFF;

// Static, not on the stack: a megabyte is all of the default stack of some
// hosts.
unsigned char Buffer[PackBufferSize];
std::size_t Filled = 0;

// Filled drops to 0 even when the write fails, so the same bytes are not offered again; callers
// give up on false.
bool WriteOut() {
    const bool written = HostWriteArchive(Buffer, Filled);
    Filled = 0;
    return written;
}

bool Put(const unsigned char* bytes, std::size_t count) {
    // Only a piece that no longer fits forces a write, after which the whole buffer is free. The
    // piece itself must not be larger than Buffer; the callers pass 4 bytes or one entry.
    if (Filled + count > sizeof Buffer && !WriteOut()) {
        return false;
    }
    std::memcpy(Buffer + Filled, bytes, count);
    Filled += count;
    return true;
}

std::size_t Append(char* out, std::size_t at, const char* text) {
    const std::size_t length = std::strlen(text);
    std::memcpy(out + at, text, length);
    return at + length;
}

struct Member {
    std::string Name;
    std::uint64_t Size;
    bool Refused; // by its name: never looked up
};

// Reports every member whose name may not be packed, and the later of two
// that would be one file on Windows; false when there was one.
bool CheckNames(std::vector<Member>& members) {
    bool fine = true;
    for (Member& member : members) {
        if (const char* why = WhyNotPortable(member.Name.data(), member.Name.size())) {
            Report(member.Name, why);
            member.Refused = true;
            fine = false;
        }
    }
    // Sorted by key, the list's order kept among equals.
    std::vector<std::pair<std::string, std::size_t>> keys;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (!members[i].Refused) {
            char key[PortableNameMax + 1];
            PortableKey(members[i].Name.c_str(), key);
            keys.emplace_back(key, i);
        }
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Equal keys now stand together, and first marks where their run begins. With three equal
    // keys, the second and third are both reported against the first, the earliest in the list,
    // which alone is not refused here.
    std::size_t first = 0;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (keys[i].first != keys[first].first) {
            first = i;
            continue;
        }
        const std::string why = "the same file as " + members[keys[first].second].Name +
                                " on Windows";
        Report(members[keys[i].second].Name, why.c_str());
        members[keys[i].second].Refused = true;
        fine = false;
    }
    return fine;
}

// Reports every member that is no regular file, and the one that would take
// the archive past its offsets; false when there was one.
bool CheckFiles(std::vector<Member>& members) {
    bool fine = true;
    // Data starts behind the 4-byte directory end and one entry per member; refused members count
    // here too, though their sizes are never added.
    std::uint64_t end = 4 + EntrySize * members.size();
    bool fits = end <= OffsetMax;
    for (Member& member : members) {
        if (member.Refused) {
            continue;
        }
        if (!HostMemberSize(member.Name.c_str(), member.Size)) {
            Report(member.Name, HostFailureText());
            fine = false;
            continue;
        }
        end += member.Size;
        // Only the member that crosses the limit gets this line: fits is false from then on, while
        // later members are still looked up for failures of their own.
        if (fits && end > OffsetMax) {
            Report(member.Name, "the archive would pass 2147483647 bytes, the most its offsets "
                                "reach");
            fits = false;
        }
    }
    return fine && fits;
}

bool PutDirectory(const std::vector<Member>& members) {
    unsigned char field[4];
    // The narrowing casts in this function hold because CheckFiles has kept the end of the last
    // member within OffsetMax.
    const auto directoryEnd = static_cast<std::int32_t>(4 + EntrySize * members.size());
    EncodeInt32(directoryEnd, field);
    if (!Put(field, sizeof field)) {
        return false;
    }
    std::int64_t offset = directoryEnd;
    for (const Member& member : members) {
        ArchiveEntry entry{};
        entry.Offset = static_cast<std::int32_t>(offset);
        entry.Size = static_cast<std::int32_t>(member.Size);
        std::memcpy(entry.Name, member.Name.c_str(), member.Name.size() + 1);
        unsigned char raw[EntrySize];
        EncodeEntry(entry, raw);
        if (!Put(raw, sizeof raw)) {
            return false;
        }
        offset += static_cast<std::int64_t>(member.Size);
    }
    return true;
}

// Why a member could not be copied, or null once its bytes are in the
// buffer or written. One byte more than the size is asked for, so that a
// file that grew shows without a call of its own.
const char* CopyMember(HostHandle file, std::uint64_t size, bool& archiveFailed) {
    std::uint64_t left = size;
    for (;;) {
        // A full buffer goes out first, so room is at least 1. Null with archiveFailed set means
        // that the archive failed, not that the member is done.
        if (Filled == sizeof Buffer && !WriteOut()) {
            archiveFailed = true;
            return nullptr;
        }
        const std::size_t room = sizeof Buffer - Filled;
        // With 10 bytes left and room for 100, 11 are asked for: 10 back means the size held, 11
        // that the file grew, 9 that it shrank. With 100 left and room for 100, all 100 are taken,
        // and the next round asks for 1 and expects 0.
        const std::size_t want = left < room ? static_cast<std::size_t>(left) + 1 : room;
        std::size_t got = 0;
        if (!HostRead(file, Buffer + Filled, want, got)) {
            return HostFailureText();
        }
        if (got > left) {
            return "changed its size while it was packed";
        }
        Filled += got;
        left -= got;
        if (got < want) {
            // A short read of a regular file is its end.
            return left == 0 ? nullptr : "changed its size while it was packed";
        }
    }
}

int Failed(const std::string& about, const char* why, bool fromCommandLine = false) {
    // The host's text may not outlive another call into it.
    const std::string cause = why;
    // Pending "Packing" lines go out ahead of the error line; the result is ignored, since the run
    // fails either way.
    ConsoleFlush();
    Report(about, cause.c_str(), fromCommandLine);
    HostDiscard();
    return 1;
}

} // namespace

// Returns the line's length and writes no terminator. PackLineMax leaves 12 characters for the
// name and 11 for each number, enough for -2147483648, so a longer name must not get here.
std::size_t FormatPackLine(const char* name, std::int32_t offset, std::int32_t size,
                           char (&out)[PackLineMax]) {
    std::size_t at = Append(out, 0, "Packing ");
    at = Append(out, at, name);
    at = Append(out, at, " @ ");
    at += FormatSigned(offset, out + at);
    at = Append(out, at, ", size ");
    at += FormatSigned(size, out + at);
    return Append(out, at, "...\r\n");
}

void Report(const std::string& about, const char* why, bool fromCommandLine) {
    std::string line = "packer: ";
    std::string shown;
    for (const char c : about) {
        const auto byte = static_cast<unsigned char>(c);
        // A line feed in a name shows as \x0A, so the name cannot break the report's line; bytes
        // from 0x80 up pass unchanged.
        if (byte < 0x20 || byte == 0x7F) {
            constexpr char Hex[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += Hex[byte >> 4];
            shown += Hex[byte & 0xF];
        } else {
            shown += c;
        }
    }
    HostErrorWrite(line.data(), line.size(), false);
    HostErrorWrite(shown.data(), shown.size(), fromCommandLine);
    line = std::string(": ") + why + "\n";
    HostErrorWrite(line.data(), line.size(), false);
}

int PackAll(const char* path, const std::string& input) {
    MemberList list;
    if (!ReadList(input, list)) {
        Report("standard input", "UTF-16 that does not decode");
        return 1;
    }
    bool fine = true;
    if (list.Unicode) {
        for (std::string& name : list.Names) {
            std::string stored;
            if (const char* why = HostNameFromUtf8(name, stored)) {
                Report(name, why);
                fine = false;
            }
            name = stored;
        }
        if (!fine) {
            return 1;
        }
    }
    // Found here, an existing file costs no copying; HostFinish can still report one that appeared
    // in the meantime.
    if (HostExists(path)) {
        Report(path, "exists already; an archive is never replaced", true);
        fine = false;
    }
    std::vector<Member> members;
    members.reserve(list.Names.size());
    for (std::string& name : list.Names) {
        members.push_back(Member{std::move(name), 0, false});
    }
    // Each check reports all it finds, so that one run names every problem.
    fine = CheckNames(members) && fine;
    // The call stands left of &&, so it runs even when fine is already false.
    fine = CheckFiles(members) && fine;
    if (!fine) {
        return 1;
    }

    if (!HostCreateArchive(path)) {
        return Failed(path, HostFailureText(), true);
    }
    Filled = 0;
    if (!PutDirectory(members)) {
        return Failed(path, HostFailureText(), true);
    }
    std::int64_t offset = static_cast<std::int64_t>(4 + EntrySize * members.size());
    for (const Member& member : members) {
        HostHandle file{};
        if (!HostOpenMember(member.Name.c_str(), file)) {
            return Failed(member.Name, HostFailureText());
        }
        char line[PackLineMax];
        const auto size = static_cast<std::int32_t>(member.Size);
        if (ConsolePut(line, FormatPackLine(member.Name.c_str(),
                                            static_cast<std::int32_t>(offset), size, line)) != 0) {
            HostClose(file);
            return Failed("standard output", HostFailureText());
        }
        bool archiveFailed = false;
        const char* why = CopyMember(file, member.Size, archiveFailed);
        HostClose(file);
        if (archiveFailed) {
            return Failed(path, HostFailureText(), true);
        }
        if (why != nullptr) {
            return Failed(member.Name, why);
        }
        offset += size;
    }
    if (Filled > 0 && !WriteOut()) {
        return Failed(path, HostFailureText(), true);
    }
    // Comes before HostFinish, so that lost output ends the run while the archive can still be
    // discarded.
    if (ConsoleFlush() != 0) {
        return Failed("standard output", HostFailureText());
    }
    bool exists = false;
    if (!HostFinish(path, exists)) {
        return Failed(path, exists ? "exists already; an archive is never replaced"
                                   : HostFailureText(), true);
    }
    return 0;
}
