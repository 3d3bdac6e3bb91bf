// A preload library for the out-of-memory cases, test-only: malloc, calloc
// and realloc (and so operator new) fail with ENOMEM from the call numbered
// FAIL_ALLOCATION on, counted from 0 once the library has started (the calls
// before are neither counted nor failed); with FAIL_ONLY set (not empty),
// only that one call fails. FAIL_COUNT_FILE names a file that receives the
// number of calls when the process ends by exit. glibc only: the calls that
// succeed go to its own allocator.
//
//   FAIL_ALLOCATION=3 LD_PRELOAD=./libfail_malloc.so tambrix '*.qvs'

#include "allocation_count.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(std::size_t bytes);
void* __libc_calloc(std::size_t count, std::size_t bytes);
void* __libc_realloc(void* data, std::size_t bytes);
}

namespace {

unsigned long long Calls = 0;
unsigned long long FailFrom = ~0ull;
bool FailOnly = false;
const char* CountFile = nullptr;

bool Counting = false;

bool Fails() {
    if (!Counting) {
        return false;
    }
    if (CallFails(Calls++, FailFrom, FailOnly)) {
        errno = ENOMEM;
        return true;
    }
    return false;
}

__attribute__((constructor)) void Start() {
    if (const char* from = std::getenv("FAIL_ALLOCATION")) {
        FailFrom = std::strtoull(from, nullptr, 10);
    }
    const char* only = std::getenv("FAIL_ONLY");
    FailOnly = only != nullptr && only[0] != '\0';
    CountFile = std::getenv("FAIL_COUNT_FILE");
    Counting = true;
}

__attribute__((destructor)) void Finish() {
    if (CountFile == nullptr) {
        return;
    }
    char text[24];
    const std::size_t at = FormatCount(Calls, text);
    const int fd = open(CountFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)!write(fd, text + at, sizeof text - at);
        close(fd);
    }
}

} // namespace

extern "C" {

void* malloc(std::size_t bytes) {
    return Fails() ? nullptr : __libc_malloc(bytes);
}

void* calloc(std::size_t count, std::size_t bytes) {
    return Fails() ? nullptr : __libc_calloc(count, bytes);
}

void* realloc(void* data, std::size_t bytes) {
    return Fails() ? nullptr : __libc_realloc(data, bytes);
}

} // extern "C"
