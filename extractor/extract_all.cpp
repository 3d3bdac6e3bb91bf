#include "extract_all.h"

#include "announce.h"
#include "archive_entry.h"
#include "check_io.h"
#include "console.h"
#include "host.h"
#include "member_name.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace extractor {

using namespace archive;
using namespace archive_host;

namespace {

// A name that would leave the current directory, or that the host would take
// for a device, a stream or another file, fails as a refused create.
constexpr int AccessDenied = 5;

// Static, not on the stack: a megabyte is all of the default stack of some
// hosts.
unsigned char CopyBuffer[CopyBlocks * CopyBlockSize];

// Writes the first count bytes of the buffer to the member file, and sets
// stored to the bytes the file took.
int WriteMember(HostFile memberFile, std::size_t count, std::size_t& stored) {
    int code = HostWrite(memberFile, CopyBuffer, count, stored);
    // Some systems store nothing of a write that does not fit whole. The
    // medium may still take the chunks that fit, as it took them one call
    // each: go on from where it stopped, a chunk at a time.
    bool retry = code == ShortWrite;
    while (retry && stored < count) {
        const std::size_t piece = std::min(CopyBlockSize - stored % CopyBlockSize, count - stored);
        std::size_t more = 0;
        code = HostWrite(memberFile, CopyBuffer + stored, piece, more);
        stored += more;
        retry = code == 0;
    }
    return code;
}

// Copies the member's data, the archive positioned at its Offset, with the
// reports and the bytes left of a loop of one CopyBlockSize read and write
// after another followed by one read and write of the rest: a read that comes
// up short writes only the whole chunks that arrived before the report.
void CopyMember(HostFile archive, HostFile memberFile, const ArchiveEntry& entry,
                const char* about) {
    // Read as the rest would be, a negative size fails where the rest's read
    // does.
    if (entry.Size < 0) {
        Fail(ShortRead, AtRestRead, about, "has a negative size");
    }
    const auto size = static_cast<std::size_t>(entry.Size);
    const std::size_t chunked = size - size % CopyBlockSize;
    for (std::size_t done = 0; done < size;) {
        const std::size_t count = std::min(size - done, sizeof CopyBuffer);
        // The part of this pass that the chunk loop would copy, the rest after.
        const std::size_t whole = chunked > done ? std::min(count, chunked - done) : 0;
        std::size_t arrived = 0;
        const int readCode = HostRead(archive, CopyBuffer, count, arrived);
        std::size_t keep = count;
        if (readCode != 0) {
            keep = std::min(arrived - arrived % CopyBlockSize, whole);
        }
        if (keep > 0) {
            if (memberFile.Standard) {
                // Data for standard output follows the line that announces it.
                CheckIo(ConsoleFlush(), whole > 0 ? AtChunkWrite : AtRestWrite, about);
            }
            std::size_t stored = 0;
            const int writeCode = WriteMember(memberFile, keep, stored);
            CheckIo(writeCode, stored < whole ? AtChunkWrite : AtRestWrite, about);
        }
        CheckIo(readCode, arrived < whole ? AtChunkRead : AtRestRead, about);
        done += count;
    }
}

// Arguments after the first are ignored, as they always were, but not in
// silence: most often they are a path cut at its blanks or a mask the shell
// expanded.
void NoteIgnoredArguments() {
    const char* const note =
        HostNameRules == NameRules::Windows
            ? "extractor: only the first argument is used; a path with blanks goes in quotes: "
              "extractor \"My Games\\GAME.ARC\"\n"
            : "extractor: only the first argument is used; a path with blanks goes in quotes: "
              "extractor 'My Games/GAME.ARC'\n";
    HostErrorWrite(note, std::strlen(note), TextFrom::Archive);
}

} // namespace

void ExtractAll(const char* argument, int count) {
    // An empty argument is no argument: it would otherwise name standard input.
    if (argument == nullptr || argument[0] == '\0') {
        return;
    }
    // A file that cannot be opened ends the run quietly. Read-only: the
    // archive is never written, and a file that may not be written is still
    // extracted.
    HostFile archive{};
    if (HostOpen(argument, ReadAs::Archive, archive) != 0) {
        return;
    }
    std::size_t arrived = 0;

    unsigned char endField[4];
    const int endCode = HostRead(archive, endField, sizeof endField, arrived);
    const std::int32_t directoryEnd = endCode == 0 ? DecodeInt32(endField) : 0;
    // A directory of no entry is as quiet as a missing archive; any other
    // run says something, and the note comes first.
    if (count > 1 && (endCode != 0 || directoryEnd > 4)) {
        NoteIgnoredArguments();
    }
    CheckIo(endCode, AtDirectoryEndRead, argument, TextFrom::CommandLine);

    // Held wider than the field so that the step past the last entry below a
    // DirectoryEnd near 2^31 cannot overflow.
    std::int64_t directoryPos = 4;
    while (directoryPos < directoryEnd) {
        // Until its entry is read, a failure is the archive's.
        CheckIo(HostSeek(archive, static_cast<std::uint32_t>(directoryPos)), AtEntrySeek, argument,
                TextFrom::CommandLine);
        unsigned char raw[EntrySize];
        CheckIo(HostRead(archive, raw, EntrySize, arrived), AtEntryRead, argument,
                TextFrom::CommandLine);
        const ArchiveEntry entry = DecodeEntry(raw);
        directoryPos += static_cast<std::int64_t>(EntrySize);
        const char* about = entry.Name[0] == '\0' ? "standard output" : entry.Name;

        CheckIo(HostSeek(archive, static_cast<std::uint32_t>(entry.Offset)), AtMemberSeek, about);

        HostFile memberFile{};
        if (const char* why = WhyNotPlain(entry.Name, HostNameRules)) {
            Fail(AccessDenied, AtMemberCreate, about, why);
        }
        CheckIo(HostCreate(entry.Name, archive, memberFile), AtMemberCreate, about);

        char line[AnnouncementMax];
        CheckIo(ConsolePut(line, FormatAnnouncement(entry, line)), AtAnnouncement, about);

        CopyMember(archive, memberFile, entry, about);

        CheckIo(HostClose(memberFile), AtMemberClose, about);
    }
}

} // namespace extractor
