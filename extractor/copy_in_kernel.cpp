#include "copy_in_kernel.h"

#include "check_io.h"
#include "extract_all.h"
#include "open_archive.h"

#include <algorithm>

std::int32_t CopyInKernel(FileHandle memberFile, const ArchiveEntry& entry) {
    // Less than a chunk goes in one read and one write, fewer calls than the
    // in-kernel copy makes.
    if (entry.Size < std::int32_t{CopyBlockSize} || memberFile.Standard) {
        return 0;
    }
    // A member cut short by the end of the archive is left whole to the
    // chunk loop, which copies its full chunks and then meets the short read.
    // So is one that reaches past 4 GiB, where no seek below could go back.
    const std::uint64_t start = static_cast<std::uint32_t>(entry.Offset);
    const std::uint64_t end = start + static_cast<std::uint64_t>(entry.Size);
    std::uint64_t length = 0;
    if (!HostCopySourceLength(ArchiveFile, length) || end > length ||
        end > std::uint64_t{1} << 32) {
        return 0;
    }
    constexpr std::int32_t piece = CopyPieceBlocks * std::int32_t{CopyBlockSize};
    // An interrupt that stops the copy part way is taken only once the
    // member is back at a whole chunk, as the chunk loop would leave it.
    HostHoldInterrupt();
    std::int32_t done = 0;
    while (done < entry.Size) {
        const std::int32_t count = std::min(entry.Size - done, piece);
        const std::size_t moved =
            HostCopyInKernel(ArchiveFile, memberFile, static_cast<std::size_t>(count));
        done += static_cast<std::int32_t>(std::min(moved, static_cast<std::size_t>(count)));
        if (moved < static_cast<std::size_t>(count)) {
            break;
        }
    }
    // Stopped part way (refused, the archive shrank, a full disk, a failed
    // device, an interrupt): back to the last whole chunk, where the chunk
    // loop takes over and meets whatever stopped the copy with its own read
    // or write.
    std::int32_t kept = done;
    if (done < entry.Size) {
        kept = done - done % std::int32_t{CopyBlockSize};
        if (kept != done) {
            IoResult = HostTruncate(memberFile, static_cast<std::uint32_t>(kept));
            CheckIo("0001:0095");
            IoResult = HostSeek(ArchiveFile, static_cast<std::uint32_t>(start) +
                                                 static_cast<std::uint32_t>(kept));
            CheckIo("0001:0083");
        }
    }
    HostReleaseInterrupt();
    return kept;
}
