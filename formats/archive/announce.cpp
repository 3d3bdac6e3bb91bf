/*
 * Builds a member's line in the caller's buffer, each piece appended at a running position that
 * the helpers advance. No terminator is written, so the returned length alone marks the end, and
 * no bounds are checked: the caller provides the room.
 */
#include "announce.h"

#include <cstring>

namespace archive {

std::size_t FormatSigned(std::int32_t value, char* out) {
    std::size_t length = 0;
    // Negate in unsigned arithmetic so that -2^31 has a magnitude too.
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
        out[length++] = '-';
        magnitude = 0u - magnitude;
    }
    // Ten digits hold the largest magnitude, 2147483648.
    char digits[10];
    std::size_t count = 0;
    // The body runs once even for 0, which gives "0". Digits come out lowest first, so the loop
    // below copies them backwards: 120 is stored as 0, 2, 1.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) {
        out[length++] = digits[--count];
    }
    return length;
}

namespace {

std::size_t Append(char* out, std::size_t at, const char* text) {
    const std::size_t length = std::strlen(text);
    std::memcpy(out + at, text, length);
    return at + length;
}

} // namespace

std::size_t FormatAnnouncement(const ArchiveEntry& entry, char (&out)[AnnouncementMax]) {
    return FormatMemberLine("Extracting ", entry, out);
}

std::size_t FormatMemberLine(const char* word, const ArchiveEntry& entry, char* out) {
    std::size_t at = Append(out, 0, word);
    at = Append(out, at, entry.Name);
    at = Append(out, at, " @ ");
    at += FormatSigned(entry.Offset, out + at);
    at = Append(out, at, ", size ");
    at += FormatSigned(entry.Size, out + at);
    at = Append(out, at, "...\r\n");
    return at;
}

} // namespace archive
