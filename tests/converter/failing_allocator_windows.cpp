// A failing allocator for the out-of-memory cases of the Windows build, which
// no preload library reaches, test-only: linked into a copy of tambrix (its
// own main.cpp) with operator new replaced here and malloc, calloc and
// realloc wrapped (-Wl,--wrap), it makes them fail from the call numbered
// FAIL_ALLOCATION on, counted from 0 once the program's static objects are
// made; with FAIL_ONLY set (not empty), only that one call fails.
// FAIL_COUNT_FILE names a file that receives the number of calls when the
// program ends by exit. The same rules as fail_malloc.cpp's for POSIX.

#include "allocation_count.h"

#include <windows.h>

#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
void* __real_malloc(std::size_t bytes);
void* __real_calloc(std::size_t count, std::size_t bytes);
void* __real_realloc(void* data, std::size_t bytes);
}

namespace {

unsigned long long Calls = 0;
unsigned long long FailFrom = ~0ull;
bool FailOnly = false;
bool Started = false;
char CountFile[MAX_PATH];

// The settings, read as the program's static objects are made: the calls of
// the C runtime's start-up before that, which does not look at what malloc
// gives, are neither counted nor failed.
void Start() {
    char text[32];
    DWORD n = GetEnvironmentVariableA("FAIL_ALLOCATION", text, sizeof text);
    if (n > 0 && n < sizeof text) {
        FailFrom = std::strtoull(text, nullptr, 10);
    }
    FailOnly = GetEnvironmentVariableA("FAIL_ONLY", text, sizeof text) > 0;
    n = GetEnvironmentVariableA("FAIL_COUNT_FILE", CountFile, sizeof CountFile);
    if (n == 0 || n >= sizeof CountFile) {
        CountFile[0] = '\0';
    }
    Started = true;
}

bool Fails() {
    if (!Started) {
        return false;
    }
    return CallFails(Calls++, FailFrom, FailOnly);
}

// Starts counting, and writes the count when the program ends by exit, as
// static objects end.
struct Counting {
    Counting() { Start(); }

    ~Counting() {
        if (CountFile[0] == '\0') {
            return;
        }
        char text[24];
        const std::size_t at = FormatCount(Calls, text);
        HANDLE file = CreateFileA(CountFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, text + at, static_cast<DWORD>(sizeof text - at), &written, nullptr);
            CloseHandle(file);
        }
    }
} Counter;

} // namespace

extern "C" {

void* __wrap_malloc(std::size_t bytes) {
    return Fails() ? nullptr : __real_malloc(bytes);
}

void* __wrap_calloc(std::size_t count, std::size_t bytes) {
    return Fails() ? nullptr : __real_calloc(count, bytes);
}

void* __wrap_realloc(void* data, std::size_t bytes) {
    return Fails() ? nullptr : __real_realloc(data, bytes);
}

} // extern "C"

// As the standard's operator new: malloc until it gives, the new-handler
// between tries. The C++ runtime's own may reach the C runtime without the
// wrapped malloc.
void* operator new(std::size_t bytes) {
    for (;;) {
        if (void* data = std::malloc(bytes > 0 ? bytes : 1)) {
            return data;
        }
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

void* operator new[](std::size_t bytes) {
    return operator new(bytes);
}

void operator delete(void* data) noexcept {
    std::free(data);
}

void operator delete[](void* data) noexcept {
    std::free(data);
}

void operator delete(void* data, std::size_t) noexcept {
    std::free(data);
}

void operator delete[](void* data, std::size_t) noexcept {
    std::free(data);
}
