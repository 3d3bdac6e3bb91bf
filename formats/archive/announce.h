#pragma once
// The line that announces each member before its data is copied.

#include "archive_entry.h"

#include <cstddef>
#include <cstdint>

namespace archive {

// Longest signed 32-bit number: "-2147483648".
inline constexpr std::size_t SignedDecimalMax = 11;

// "Extracting " + name + " @ " + offset + ", size " + size + "..." + CR LF
inline constexpr std::size_t AnnouncementMax =
    11 + NameSize + 3 + SignedDecimalMax + 7 + SignedDecimalMax + 3 + 2;

// Writes value without padding, with a minus sign when negative; returns the
// number of characters written (no terminator).
std::size_t FormatSigned(std::int32_t value, char* out);

std::size_t FormatAnnouncement(const ArchiveEntry& entry, char (&out)[AnnouncementMax]);

// The same line with another first word ("Packing "), for arcpack; out
// holds at least AnnouncementMax - 11 + the word's length bytes.
std::size_t FormatMemberLine(const char* word, const ArchiveEntry& entry, char* out);

} // namespace archive
