#pragma once
// Member names come from the archive and are not to be trusted.

namespace archive {

// `/` and `\` both separate a name's components.
inline bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// An ASCII letter in upper case; any other byte as it is.
inline char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when the name places its file inside the current directory: it does
// not start at a root (`/` or `\`), names no drive (`X:`) and has no `..`
// component. `/` and `\` both separate components.
bool NameStaysInside(const char* name);

// The file-name conventions of the host the files are created on.
enum class NameRules {
    // Every byte but the separators is an ordinary character of a name.
    Posix,
    // Some names reach a device, an alternate data stream or another file:
    // the system reads a device name into any component, takes a `:` as the
    // start of a stream and drops the dots and blanks that end a component.
    Windows,
};

// True when the name creates exactly the file it spells, inside the current
// directory: NameStaysInside, and under Windows rules no `:` at all, no
// component that ends in `.` or a blank (but `.` itself) and none that is a
// reserved device name, whatever follows it after a `.` or `:`.
bool NameIsPlain(const char* name, NameRules rules);

// Why the name is not plain, in words for the user; null when it is.
const char* WhyNotPlain(const char* name, NameRules rules);

} // namespace archive
