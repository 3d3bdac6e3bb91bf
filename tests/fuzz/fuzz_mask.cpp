// Mask matching against arbitrary names, compared with a plain recursive
// matcher. The input is the mask, a zero byte, then the name.

#include "fuzz_target.h"

#include "mask.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace sound_host;

namespace {

// Long enough for every shape of pattern; keeps the reference cheap.
constexpr std::size_t MaxLength = 64;

bool SameLetter(char a, char b) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return fold(a) == fold(b);
}

// The bytes of one character at text[n]: a valid UTF-8 sequence (checked by
// decoding the code point it spells), otherwise one byte.
std::size_t CharacterAt(const std::string& text, std::size_t n) {
    const auto lead = static_cast<unsigned char>(text[n]);
    std::size_t length = 1;
    std::uint32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07u;
    }
    if (length == 1 || n + length > text.size()) {
        return 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[n + i]);
        if ((next & 0xC0) != 0x80) {
            return 1;
        }
        code = code << 6 | (next & 0x3Fu);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 1;
    }
    return length;
}

// Both texts are taken a character at a time from their start.
bool SameCharacter(const std::string& mask, std::size_t m, const std::string& name, std::size_t n) {
    const std::size_t length = CharacterAt(mask, m);
    if (length != CharacterAt(name, n)) {
        return false;
    }
    return length == 1 ? SameLetter(mask[m], name[n])
                       : mask.compare(m, length, name, n, length) == 0;
}

// Memoised over (mask position, name position): -1 unknown, 0 no, 1 yes.
bool Reference(const std::string& mask, std::size_t m, const std::string& name, std::size_t n,
               std::vector<signed char>& memo) {
    signed char& known = memo[m * (name.size() + 1) + n];
    if (known >= 0) {
        return known == 1;
    }
    bool result;
    if (m == mask.size()) {
        result = n == name.size();
    } else if (mask[m] == '*') {
        result = Reference(mask, m + 1, name, n, memo) ||
                 (n < name.size() && Reference(mask, m, name, n + CharacterAt(name, n), memo));
    } else if (n == name.size()) {
        result = false;
    } else if (mask[m] == '?') {
        result = Reference(mask, m + 1, name, n + CharacterAt(name, n), memo);
    } else if (SameCharacter(mask, m, name, n)) {
        result = Reference(mask, m + CharacterAt(mask, m), name, n + CharacterAt(name, n), memo);
    } else {
        result = false;
    }
    known = result ? 1 : 0;
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* text = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(text, 0, size);
    const std::size_t split =
        zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : size;
    std::string mask(text, split);
    std::string name = split < size ? std::string(text + split + 1, size - split - 1) : "";
    if (mask.size() > MaxLength || name.size() > MaxLength) {
        return 0;
    }

    std::vector<signed char> memo((mask.size() + 1) * (name.size() + 1), -1);
    FUZZ_CHECK(MaskMatches(mask, name) == Reference(mask, 0, name, 0, memo));

    const std::string prefix = MaskDirectoryPrefix(mask);
    FUZZ_CHECK(mask.compare(0, prefix.size(), prefix) == 0);
    FUZZ_CHECK(prefix.empty() || prefix.back() == '/');
    FUZZ_CHECK(mask.find('/', prefix.size()) == std::string::npos);
    return 0;
}
