#pragma once
// The archive arcpack would write from the members' files, in the same
// order: its directory, after which each member's bytes follow in turn.

#include "byte_buffer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace web {

// The directory for members of these names and sizes; false with arcpack's
// words ("NAME: why") for the first member it would refuse.
bool NewDirectory(const std::vector<std::string>& names, const std::vector<std::uint64_t>& sizes,
                  ByteBuffer& directory, std::string& line);

} // namespace web
