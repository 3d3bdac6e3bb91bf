#pragma once
// The entry point every target defines; libFuzzer or the replay main calls it.

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// Stops the run on a broken invariant, so that both the fuzzer and the replay
// test see it as a crash with the reason on standard error.
[[noreturn]] void FuzzFailure(const char* what);

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            FuzzFailure(#condition);                                                               \
        }                                                                                          \
    } while (false)
