/*
 * Judges a member name purely as text, in one pass, without asking the file system.
 */
#include "member_name.h"

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

bool NameStaysInside(const char* name) {
    if (IsSeparator(name[0])) {
        return false;
    }
    if (IsAsciiLetter(name[0]) && name[1] == ':') {
        return false;
    }
    const char* component = name;
    for (const char* at = name;; ++at) {
        if (*at == '\0' || IsSeparator(*at)) {
            // Only a component of exactly two dots is refused: in "a/../b" it runs from 2 to 4,
            // while "..a" passes.
            if (at - component == 2 && component[0] == '.' && component[1] == '.') {
                return false;
            }
            if (*at == '\0') {
                return true;
            }
            component = at + 1;
        }
    }
}
