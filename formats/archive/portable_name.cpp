/*
 * Checks the length, then each byte, then Windows' naming rules, and returns the first reason
 * found, or null.
 */
#include "portable_name.h"

#include "member_name.h"

#include <cstring>

namespace archive {

const char* WhyNotPortable(const char* name, std::size_t length) {
    if (length == 0) {
        return "an empty name";
    }
    if (length > PortableNameMax) {
        return "longer than 13 bytes";
    }
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || byte == 0x7F) {
            return "a control character in the name";
        }
        // strchr would also match a zero byte, at the list's terminator, but the control character
        // test has already returned for it.
        if (std::strchr("<>\"|?*", name[i]) != nullptr) {
            return "a character Windows does not allow in names";
        }
    }
    // Windows' rules hold POSIX's: a name plain there is plain everywhere.
    char text[PortableNameMax + 1];
    // The length check above keeps this copy and its terminator within the buffer.
    std::memcpy(text, name, length);
    text[length] = '\0';
    return WhyNotPlain(text, NameRules::Windows);
}

} // namespace archive
