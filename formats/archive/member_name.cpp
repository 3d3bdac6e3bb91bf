#include "member_name.h"

#include <cstddef>
#include <cstring>

namespace archive {

namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The component's first `length` bytes spell `word`, in any letter case.
bool Spells(const char* component, std::size_t length, const char* word) {
    if (std::strlen(word) != length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (Upper(component[i]) != word[i]) {
            return false;
        }
    }
    return true;
}

// The port numbers: 0 to 9 and the superscripts 1, 2 and 3 of the ANSI code
// page (0xB9, 0xB2, 0xB3).
bool IsPortDigit(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (c >= '0' && c <= '9') || byte == 0xB9 || byte == 0xB2 || byte == 0xB3;
}

// The system takes a component for a device when what stands before its
// first `.` or `:`, blanks at its end dropped, is a device's name: so
// `nul.txt`, `NUL .txt` and `CON:` all are.
bool NamesDevice(const char* component, std::size_t length) {
    std::size_t stem = 0;
    while (stem < length && component[stem] != '.' && component[stem] != ':') {
        ++stem;
    }
    while (stem > 0 && component[stem - 1] == ' ') {
        --stem;
    }
    constexpr const char* Devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : Devices) {
        if (Spells(component, stem, device)) {
            return true;
        }
    }
    return stem == 4 && (Spells(component, 3, "COM") || Spells(component, 3, "LPT")) &&
           IsPortDigit(component[3]);
}

// The system drops the dots and blanks that end a component. A lone `.` is
// not such an end: it names the directory it stands in.
bool EndsRenamed(const char* component, std::size_t length) {
    if (length == 0 || (length == 1 && component[0] == '.')) {
        return false;
    }
    const char last = component[length - 1];
    return last == '.' || last == ' ';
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

const char* WhyNotPlain(const char* name, NameRules rules) {
    if (!NameStaysInside(name)) {
        return "leaves the current directory";
    }
    if (rules == NameRules::Posix) {
        return nullptr;
    }
    // A device name wins over the `:` that may follow it (`NUL:`).
    const char* component = name;
    const char* renamed = nullptr;
    for (const char* at = name;; ++at) {
        if (*at == '\0' || IsSeparator(*at)) {
            const auto length = static_cast<std::size_t>(at - component);
            if (NamesDevice(component, length)) {
                return "a Windows device name";
            }
            if (renamed == nullptr && EndsRenamed(component, length)) {
                renamed = "would be renamed by Windows";
            }
            if (*at == '\0') {
                break;
            }
            component = at + 1;
        }
    }
    if (std::strchr(name, ':') != nullptr) {
        return "an alternate data stream";
    }
    return renamed;
}

bool NameIsPlain(const char* name, NameRules rules) {
    return WhyNotPlain(name, rules) == nullptr;
}

} // namespace archive
