#pragma once
// The names the packer accepts: those that extract alike on every host.

#include <cstddef>

// The longest name a member may have: the field's 13 bytes hold the zero.
inline constexpr std::size_t PortableNameMax = 12;

// Why a name of length bytes (no terminator needed) could not be packed into an archive that
// extracts alike on every host, in words for the user; null when it can. It
// must be 1 to 12 bytes long, hold no control character (bytes 0 to 31 and
// 127) and none of the characters Windows keeps out of names
// (`< > " | ? *`), and be plain under both hosts' rules.
const char* WhyNotPortable(const char* name, std::size_t length);

// The name as Windows tells files apart: ASCII letters in upper case, `\`
// for `/`, and no `.` or empty components, so that two names with one key
// reach one file there. A name that is not portable has none to speak of.
void PortableKey(const char* name, char (&key)[PortableNameMax + 1]);
