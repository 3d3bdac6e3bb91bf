#pragma once
// Member data copied inside the kernel, where the host can, with the files
// and reports of the chunk loop.

#include "archive_entry.h"
#include "file_layer.h"

#include <cstdint>

// The most one host call copies: a whole number of chunks, so that a copy
// that stops between calls leaves the member at a chunk boundary.
inline constexpr std::int32_t CopyPieceBlocks = 128;

// Copies what it can of the member's data from the archive, positioned at
// its Offset, into memberFile. Returns the bytes in place: the whole Size, or
// a whole number of chunks (0 included) with both files positioned after
// them, for the chunk loop to carry on from.
std::int32_t CopyInKernel(FileHandle memberFile, const ArchiveEntry& entry);
