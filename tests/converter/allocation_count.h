#pragma once
// What the test-only failing allocators of both hosts share: which call
// fails, and the count they leave in FAIL_COUNT_FILE. Allocates nothing.

#include <cstddef>

// Call number call fails from failFrom on, or only there when failOnly.
inline bool CallFails(unsigned long long call, unsigned long long failFrom, bool failOnly) {
    return call == failFrom || (!failOnly && call > failFrom);
}

// The count in decimal, at the end of text; returns where it starts.
inline std::size_t FormatCount(unsigned long long value, char (&text)[24]) {
    std::size_t at = sizeof text;
    do {
        text[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    return at;
}
