/*
 * Reports a failed check and kills the process.
 */
#include "fuzz_target.h"

#include <cstdio>
#include <cstdlib>

// Never returns; abort skips atexit handlers such as RemoveRoot.
void FuzzFailure(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
