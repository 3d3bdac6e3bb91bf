#pragma once

// The test and bench tools' output: a whole file written at once.

#include <cstdint>
#include <cstdio>
#include <vector>

// Writes bytes as the file at path; on failure says why on standard error.
inline bool WriteWholeFile(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
        std::perror(path);
        return false;
    }
    return true;
}
