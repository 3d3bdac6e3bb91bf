/*
 * Keeps a buffer's pointer and size in step on the C heap; Resize frees the old block first, so
 * nothing carries over.
 */
#include "byte_buffer.h"

#include <cstdlib>

namespace web {

bool Resize(ByteBuffer& buffer, std::size_t size) {
    Release(buffer);
    if (size == 0) {
        return true;
    }
    buffer.Data = static_cast<std::uint8_t*>(std::malloc(size));
    buffer.Size = buffer.Data != nullptr ? size : 0;
    return buffer.Data != nullptr;
}

void Release(ByteBuffer& buffer) {
    std::free(buffer.Data);
    buffer = ByteBuffer{};
}

} // namespace web
