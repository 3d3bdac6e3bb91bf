#include "pack_all.h"

#include "announce.h"
#include "archive_entry.h"
#include "code_page_key.h"
#include "console.h"
#include "host.h"
#include "list_reader.h"
#include "member_name.h"
#include "new_archive.h"
#include "portable_name.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace arcpack {

using namespace archive;
using namespace archive_host;

namespace {

// Static, not on the stack: a megabyte is all of the default stack of some
// hosts.
unsigned char Buffer[PackBufferSize];
std::size_t Filled = 0;

// What the list's names are while they are reported: UTF-8 text from the
// reading of a Unicode list until its names are converted, otherwise the
// archive's bytes. Report follows it, so that every line of the run shows a
// name in the text it is in.
TextFrom NamesText = TextFrom::Archive;

bool WriteOut() {
    const bool written = HostWriteArchive(Buffer, Filled);
    Filled = 0;
    return written;
}

bool Put(const unsigned char* bytes, std::size_t count) {
    if (Filled + count > sizeof Buffer && !WriteOut()) {
        return false;
    }
    std::memcpy(Buffer + Filled, bytes, count);
    Filled += count;
    return true;
}

struct Member {
    std::string_view Name; // into the list
    std::uint64_t Size;
    bool Refused;       // by its name: never looked up
    ArchiveEntry Entry; // once its size is known and the archive still fits
};

// A checked name, with its terminator, for the host and the entry.
struct Name {
    char Text[PortableNameMax + 1];
};

Name Terminated(std::string_view name) {
    Name out{};
    std::memcpy(out.Text, name.data(), name.size());
    return out;
}

// Why the name may not be packed, or null. A blank at its end is most often
// one that a line of the list got by mistake, and the words say what it
// does on this host.
const char* WhyRefused(std::string_view name) {
    const char* why = WhyNotPortable(name.data(), name.size());
    const std::size_t kept = name.find_last_not_of(' ');
    if (why != nullptr && kept != std::string_view::npos && kept + 1 < name.size() &&
        WhyNotPortable(name.data(), kept + 1) == nullptr) {
        return HostNameRules == NameRules::Windows
                   ? "ends in a blank, which Windows drops"
                   : "ends in a blank, which is part of the name here but dropped on Windows";
    }
    return why;
}

// Reports every member whose name may not be packed, and each one that
// would be one file on Windows with an earlier one; false when there was
// one.
bool CheckNames(std::vector<Member>& members) {
    bool fine = true;
    for (Member& member : members) {
        if (const char* why = WhyRefused(member.Name)) {
            Report(member.Name, why);
            member.Refused = true;
            fine = false;
        }
    }
    // Refused names are keyed no further.
    std::vector<std::string_view> names;
    std::vector<Member*> named;
    for (Member& member : members) {
        if (!member.Refused) {
            names.push_back(member.Name);
            named.push_back(&member);
        }
    }
    const NameFoldings foldings{HostNameFoldings(), HostFoldingCodePage, HostNameKey};
    const std::vector<std::string> clashes = SameFileOnWindows(names, foldings);
    for (std::size_t i = 0; i < clashes.size(); ++i) {
        if (!clashes[i].empty()) {
            Report(named[i]->Name, clashes[i].c_str());
            named[i]->Refused = true;
            fine = false;
        }
    }
    return fine;
}

// Reports every member that is no regular file, and the one that would take
// the archive past its offsets; false when there was one.
bool CheckFiles(std::vector<Member>& members) {
    bool fine = true;
    Layout layout = StartLayout(members.size());
    bool fits = layout.End <= OffsetMax;
    for (Member& member : members) {
        if (member.Refused) {
            continue;
        }
        if (!HostMemberSize(Terminated(member.Name).Text, member.Size)) {
            Report(member.Name, FailureText());
            fine = false;
            continue;
        }
        if (!PlaceMember(layout, member.Name, member.Size, member.Entry) && fits) {
            Report(member.Name, "the archive would pass 2147483647 bytes, the most its offsets "
                                "reach");
            fits = false;
        }
    }
    return fine && fits;
}

bool PutDirectory(const std::vector<Member>& members) {
    unsigned char field[4];
    EncodeInt32(static_cast<std::int32_t>(StartLayout(members.size()).End), field);
    if (!Put(field, sizeof field)) {
        return false;
    }
    for (const Member& member : members) {
        unsigned char raw[EntrySize];
        EncodeEntry(member.Entry, raw);
        if (!Put(raw, sizeof raw)) {
            return false;
        }
    }
    return true;
}

// Why a member could not be copied, or null once its bytes are in the
// buffer or written. One byte more than the size is asked for, so that a
// file that grew shows without a call of its own.
const char* CopyMember(HostFile file, std::uint64_t size, bool& archiveFailed) {
    std::uint64_t left = size;
    for (;;) {
        if (Filled == sizeof Buffer && !WriteOut()) {
            archiveFailed = true;
            return nullptr;
        }
        const std::size_t room = sizeof Buffer - Filled;
        const std::size_t want = left < room ? static_cast<std::size_t>(left) + 1 : room;
        std::size_t got = 0;
        const int code = HostRead(file, Buffer + Filled, want, got);
        if (code != 0 && code != ShortRead) {
            return FailureText();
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

int Failed(std::string_view about, const char* why, bool fromCommandLine = false) {
    // The host's text may not outlive another call into it.
    const std::string cause = why;
    ConsoleFlush();
    Report(about, cause.c_str(), fromCommandLine);
    HostDiscard();
    return 1;
}

} // namespace

void Report(std::string_view about, const char* why, bool fromCommandLine) {
    std::string line = "arcpack: ";
    std::string shown;
    for (const char c : about) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            constexpr char Hex[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += Hex[byte >> 4];
            shown += Hex[byte & 0xF];
        } else {
            shown += c;
        }
    }
    HostErrorWrite(line.data(), line.size(), TextFrom::Archive);
    HostErrorWrite(shown.data(), shown.size(), fromCommandLine ? TextFrom::CommandLine : NamesText);
    line = std::string(": ") + why + "\n";
    HostErrorWrite(line.data(), line.size(), TextFrom::Archive);
}

const char* FailureText() {
    const char* text = HostFailureText();
    return text != nullptr ? text : "failed";
}

int PackAll(const char* path, const std::string& input) {
    MemberList list{};
    const bool read = ReadList(input, list);
    NamesText = list.Unicode ? TextFrom::UnicodeList : TextFrom::Archive;
    if (!read) {
        const std::string where =
            list.ProblemLine > 0 ? "line " + std::to_string(list.ProblemLine) + ": " : "";
        Report("standard input", (where + list.Problem).c_str());
        return 1;
    }
    // A failed extraction lists only the members before its failure: an
    // archive of those would lose the rest without a word.
    if (!list.FailedExtraction.empty()) {
        const std::string why = "the extraction this list came from failed (" +
                                std::string(list.FailedExtraction) + ")";
        Report("standard input", why.c_str());
        return 1;
    }
    bool fine = true;
    // The extraction of a missing archive prints nothing: an archive of no
    // member is never what was meant.
    if (list.Names.empty()) {
        Report("standard input", "the list names no member");
        fine = false;
    }
    // Names from UTF-8 text, in the bytes the archive stores, which are
    // never more than the text's: the views into converted stay valid.
    std::string converted;
    if (list.Unicode) {
        converted.reserve(input.size() + list.Decoded.size());
        for (std::string_view& name : list.Names) {
            std::string stored;
            if (const char* why = HostNameFromUtf8(std::string(name), stored)) {
                Report(name, why);
                fine = false;
                continue;
            }
            const std::size_t at = converted.size();
            converted += stored;
            name = std::string_view(converted).substr(at);
        }
        if (!fine) {
            return 1;
        }
        NamesText = TextFrom::Archive;
    }
    if (HostExists(path)) {
        Report(path, "exists already; an archive is never replaced", true);
        fine = false;
    }
    std::vector<Member> members;
    members.reserve(list.Names.size());
    for (const std::string_view name : list.Names) {
        members.push_back(Member{name, 0, false, ArchiveEntry{}});
    }
    list.Names = std::vector<std::string_view>();
    // Each check reports all it finds, so that one run names every problem.
    fine = CheckNames(members) && fine;
    fine = CheckFiles(members) && fine;
    if (!fine) {
        return 1;
    }

    if (!HostCreateArchive(path)) {
        return Failed(path, FailureText(), true);
    }
    Filled = 0;
    if (!PutDirectory(members)) {
        return Failed(path, FailureText(), true);
    }
    for (const Member& member : members) {
        const Name name = Terminated(member.Name);
        HostFile file{};
        if (HostOpen(name.Text, ReadAs::Member, file) != 0) {
            return Failed(member.Name, FailureText());
        }
        char line[PackLineMax];
        if (ConsolePut(line, FormatMemberLine("Packing ", member.Entry, line)) != 0) {
            HostClose(file);
            return Failed("standard output", FailureText());
        }
        bool archiveFailed = false;
        const char* why = CopyMember(file, member.Size, archiveFailed);
        HostClose(file);
        if (archiveFailed) {
            return Failed(path, FailureText(), true);
        }
        if (why != nullptr) {
            return Failed(member.Name, why);
        }
    }
    if (Filled > 0 && !WriteOut()) {
        return Failed(path, FailureText(), true);
    }
    if (ConsoleFlush() != 0) {
        return Failed("standard output", FailureText());
    }
    bool exists = false;
    if (!HostFinish(path, exists)) {
        return Failed(path, exists ? "exists already; an archive is never replaced" : FailureText(),
                      true);
    }
    return 0;
}

} // namespace arcpack
