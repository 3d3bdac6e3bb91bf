#pragma once
// Room for what the page asks for, which may be more than memory holds: a
// failed allocation is an answer, not the end of the page.

#include <cstddef>
#include <cstdint>

namespace web {

struct ByteBuffer {
    std::uint8_t* Data = nullptr;
    std::size_t Size = 0;
};

// Replaces what buffer held with size bytes, not cleared; false when there
// is no room, the buffer then empty.
bool Resize(ByteBuffer& buffer, std::size_t size);

void Release(ByteBuffer& buffer);

} // namespace web
