/*
 * Splits off a mask's directory part and tests names against wildcard patterns, folding only ASCII
 * case.
 */
#include "mask.h"

#include <cstddef>

namespace {

char FoldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string MaskDirectoryPrefix(const std::string& mask, const char* ends) {
    std::size_t last = mask.find_last_of(ends);
    return last == std::string::npos ? std::string() : mask.substr(0, last + 1);
}

bool MaskMatches(const std::string& pattern, const std::string& name) {
    // Greedy matching that, on a mismatch, lets the last '*' take one more
    // character; linear in practice, quadratic at worst.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starPattern = std::string::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        // Tested before the literal comparison, so that a '*' in the pattern stays a wildcard even
        // against a '*' in the name.
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
            ++p;
            ++n;
        } else if (starPattern != std::string::npos) {
            // For "a*b" and "acb", 'c' fails against 'b', so the star takes 'c' and matching
            // resumes at 'b'.
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars may match nothing: "a*" accepts "a".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}
