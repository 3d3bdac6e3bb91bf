/*
 * Tests whether a name can be packed and folds names into keys that can be compared.
 * WhyNotPortable checks the length, then the bytes, and leaves devices, drives and `..` to
 * WhyNotPlain. PortableKey needs a zero-terminated name and does not test portability itself.
 */
#include "portable_name.h"

#include "member_name.h"

#include <cstring>

const char* WhyNotPortable(const char* name, std::size_t length) {
    if (length == 0) {
        return "an empty name";
    }
    if (length > PortableNameMax) {
        return "longer than 12 bytes";
    }
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || byte == 0x7F) {
            return "a control character in the name";
        }
        // strchr would also match a zero byte, at the set's own terminator, but the control test
        // above has already refused it.
        if (std::strchr("<>\"|?*", name[i]) != nullptr) {
            return "a character Windows does not allow in names";
        }
    }
    // Windows' rules hold POSIX's: a name plain there is plain everywhere.
    char text[PortableNameMax + 1];
    std::memcpy(text, name, length);
    text[length] = '\0';
    return WhyNotPlain(text, NameRules::Windows);
}

void PortableKey(const char* name, char (&key)[PortableNameMax + 1]) {
    std::size_t length = 0;
    const char* component = name;
    for (const char* at = name; length < PortableNameMax; ++at) {
        if (*at != '\0' && !IsSeparator(*at)) {
            continue;
        }
        const auto size = static_cast<std::size_t>(at - component);
        // Empty and `.` components add nothing, so `a//./b` gives `A\B`, the same key as `a\b`.
        const bool here = size == 0 || (size == 1 && component[0] == '.');
        if (!here) {
            if (length > 0) {
                key[length++] = '\\';
            }
            for (std::size_t i = 0; i < size && length < PortableNameMax; ++i) {
                const char c = component[i];
                key[length++] = Upper(c);
            }
        }
        if (*at == '\0') {
            break;
        }
        component = at + 1;
    }
    key[length] = '\0';
}
