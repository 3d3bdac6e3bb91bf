#pragma once
// The names arcpack accepts: those that extract alike on every host.

#include "archive_entry.h"

#include <cstddef>

namespace archive {

// The longest name a member may have: all of the field, which the extractor
// reads whole when no zero byte ends it.
inline constexpr std::size_t PortableNameMax = NameSize;

// Why a name of length bytes (no terminator needed) could not be packed into
// an archive that extracts alike on every host, in words for the user; null
// when it can. It must be 1 to 13 bytes long, hold no control character
// (bytes 0 to 31 and 127) and none of the characters Windows keeps out of
// names (`< > " | ? *`), and be plain under both hosts' rules.
const char* WhyNotPortable(const char* name, std::size_t length);

} // namespace archive
