#include "mask.h"

#include <cstddef>

namespace sound_host {

namespace {

unsigned char Byte(const std::string& text, std::size_t at) {
    return at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
}

// The bytes of the character that starts at name[at]: a whole UTF-8 sequence
// where the bytes form a valid one (no overlong form, no surrogate, nothing
// above U+10FFFF), otherwise the one byte.
std::size_t CharacterLength(const std::string& name, std::size_t at) {
    const unsigned char lead = Byte(name, at);
    std::size_t length = 1;
    unsigned char low = 0x80; // the range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 1;
    }
    const unsigned char second = Byte(name, at + 1);
    if (second < low || second > high) {
        return 1;
    }
    for (std::size_t i = 2; i < length; ++i) {
        const unsigned char next = Byte(name, at + i);
        if (next < 0x80 || next > 0xBF) {
            return 1;
        }
    }
    return length;
}

// True when the characters at pattern[p] and name[n] are the same one.
bool SameCharacter(const std::string& pattern, std::size_t p, std::size_t patternLength,
                   const std::string& name, std::size_t n, std::size_t nameLength) {
    if (patternLength != nameLength) {
        return false;
    }
    if (patternLength == 1) {
        return FoldCase(pattern[p]) == FoldCase(name[n]);
    }
    return pattern.compare(p, patternLength, name, n, nameLength) == 0;
}

} // namespace

std::string MaskDirectoryPrefix(const std::string& mask, const char* ends) {
    std::size_t last = mask.find_last_of(ends);
    return last == std::string::npos ? std::string() : mask.substr(0, last + 1);
}

bool MaskMatches(const std::string& pattern, const std::string& name) {
    // Greedy matching that, on a mismatch, lets the last '*' take one more
    // character; linear in practice, quadratic at worst. Both texts are read
    // a character at a time from their start, so that no wildcard or letter
    // ever takes part of a character.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starPattern = std::string::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        const std::size_t nameLength = CharacterLength(name, n);
        const std::size_t patternLength = p < pattern.size() ? CharacterLength(pattern, p) : 0;
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' ||
                    SameCharacter(pattern, p, patternLength, name, n, nameLength))) {
            p += patternLength;
            n += nameLength;
        } else if (starPattern != std::string::npos) {
            p = starPattern + 1;
            starName += CharacterLength(name, starName);
            n = starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

} // namespace sound_host
