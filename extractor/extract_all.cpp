#include "extract_all.h"

#include "announce.h"
#include "archive_entry.h"
#include "check_io.h"
#include "console.h"
#include "copy_in_kernel.h"
#include "file_layer.h"
#include "member_name.h"
#include "open_archive.h"

#include <cstdint>

namespace {

// A name that would leave the current directory, or that the host would take
// for a device, a stream or another file, fails as a refused create.
constexpr int AccessDenied = 5;

void ReadArchive(unsigned char* buffer, std::int32_t count) {
    // A negative count (from a negative Size) is a read no archive can meet.
    IoResult =
        count < 0 ? ShortRead : HostRead(ArchiveFile, buffer, static_cast<std::size_t>(count));
}

void WriteMember(FileHandle memberFile, const unsigned char* buffer, std::int32_t count) {
    if (count > 0 && memberFile.Standard) {
        // Data for standard output follows the line that announces it.
        IoResult = ConsoleFlush();
        if (IoResult != 0) {
            return;
        }
    }
    IoResult = HostWrite(memberFile, buffer, static_cast<std::size_t>(count));
}

} // namespace

void ExtractAll() {
    unsigned char copyBuffer[CopyBlockSize];

    unsigned char endField[4];
    IoResult = HostRead(ArchiveFile, endField, sizeof endField);
    CheckIo("0001:0010");
    const std::int32_t directoryEnd = DecodeInt32(endField);

    // Held wider than the field so that the step past the last entry below a
    // DirectoryEnd near 2^31 cannot overflow.
    std::int64_t directoryPos = 4;
    while (directoryPos < directoryEnd) {
        IoResult = HostSeek(ArchiveFile, static_cast<std::uint32_t>(directoryPos));
        CheckIo("0001:0024");
        unsigned char raw[EntrySize];
        IoResult = HostRead(ArchiveFile, raw, EntrySize);
        CheckIo("0001:0031");
        const ArchiveEntry entry = DecodeEntry(raw);
        directoryPos += static_cast<std::int64_t>(EntrySize);

        IoResult = HostSeek(ArchiveFile, static_cast<std::uint32_t>(entry.Offset));
        CheckIo("0001:0047");

        FileHandle memberFile{};
        IoResult = NameIsPlain(entry.Name, HostNameRules)
                       ? HostCreate(entry.Name, ArchiveFile, memberFile)
                       : AccessDenied;
        CheckIo("0001:0058");

        char line[AnnouncementMax];
        IoResult = ConsolePut(line, FormatAnnouncement(entry, line));
        CheckIo("0001:006A");

        // The chunk loop copies what the kernel did not, from the chunk where
        // it stopped.
        const std::int32_t inPlace = CopyInKernel(memberFile, entry);
        // A Size of 0 or less copies nothing in the kernel; the loop still
        // meets a negative one as a short read.
        if (inPlace < entry.Size || entry.Size <= 0) {
            const std::int32_t blocks =
                entry.Size < 0 ? 0 : entry.Size / std::int32_t{CopyBlockSize};
            const std::int32_t rest =
                entry.Size < 0 ? entry.Size : entry.Size % std::int32_t{CopyBlockSize};
            for (std::int32_t block = inPlace / std::int32_t{CopyBlockSize}; block < blocks;
                 ++block) {
                ReadArchive(copyBuffer, std::int32_t{CopyBlockSize});
                CheckIo("0001:0083");
                WriteMember(memberFile, copyBuffer, std::int32_t{CopyBlockSize});
                CheckIo("0001:0095");
            }
            ReadArchive(copyBuffer, rest);
            CheckIo("0001:00A6");
            WriteMember(memberFile, copyBuffer, rest);
            CheckIo("0001:00B4");
        }

        IoResult = HostClose(memberFile);
        CheckIo("0001:00C9");
    }
}
