// The file layer over Win32 files and the console.

#include "command_line.h"
#include "file_layer.h"
#include "wide_text_windows.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

// The failure codes the report shows, for the system's error numbers.
int CodeFor(DWORD error, bool creating) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        // A create makes the file when it is missing: what is missing is a
        // directory on the way, which is a path not found.
        return creating ? 3 : 2;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
        return static_cast<int>(error);
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
        return ShortWrite;
    case ERROR_WRITE_PROTECT:
        return 150;
    case ERROR_NOT_READY:
        return 152;
    default:
        return 162;
    }
}

int LastCode(bool creating = false) {
    return CodeFor(GetLastError(), creating);
}

HANDLE HandleOf(FileHandle file) {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(file.Value));
}

// Handle values fit in 32 bits, so that 32- and 64-bit programs can share
// them.
FileHandle Wrap(HANDLE handle, bool standard) {
    return FileHandle{static_cast<int>(reinterpret_cast<std::intptr_t>(handle)), standard};
}

// ReadFile and WriteFile take a DWORD count.
constexpr std::size_t MaxTransfer = 1u << 30;

HANDLE StandardOutput = nullptr;
HANDLE MainThread = nullptr;
void (*InterruptAction)() = nullptr;

// Runs on a thread of its own. The main thread is stopped first, so the
// interrupt finds the console buffer as a signal would.
BOOL WINAPI OnControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    if (MainThread != nullptr) {
        SuspendThread(MainThread);
    }
    if (InterruptAction != nullptr) {
        InterruptAction();
    }
    // No clean-up of the runtime: the stopped thread may hold its locks.
    TerminateProcess(GetCurrentProcess(), 255);
    return TRUE;
}

// Empties an existing file that was opened for writing, as replacing it
// would; 0 or the failure code. Devices and pipes are left alone.
int Overwrite(HANDLE handle, HANDLE source) {
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION opened;
    BY_HANDLE_FILE_INFORMATION kept;
    if (!GetFileInformationByHandle(handle, &opened)) {
        return LastCode(true);
    }
    if (GetFileInformationByHandle(source, &kept) &&
        opened.dwVolumeSerialNumber == kept.dwVolumeSerialNumber &&
        opened.nFileIndexHigh == kept.nFileIndexHigh &&
        opened.nFileIndexLow == kept.nFileIndexLow) {
        return CodeFor(ERROR_ACCESS_DENIED, true);
    }
    // The system refuses to replace a hidden or system file with a normal one.
    if ((opened.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) {
        return CodeFor(ERROR_ACCESS_DENIED, true);
    }
    if (!SetEndOfFile(handle)) {
        return LastCode(true);
    }
    // A replaced file keeps none of its old attributes. Cosmetic: a file that
    // cannot shed them is still written.
    constexpr DWORD Dropped =
        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if ((opened.dwFileAttributes & Dropped) != 0) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = FILE_ATTRIBUTE_ARCHIVE;
        SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
    }
    return 0;
}

} // namespace

const NameRules HostNameRules = NameRules::Windows;

const char* HostFirstArgument(int, char**) {
    // The C runtime's argv follows other quoting rules than this program's.
    static std::string argument;
    std::vector<std::string> arguments = SplitCommandLine(CommandLineUtf8().c_str());
    if (arguments.size() < 2) {
        return nullptr;
    }
    argument = arguments[1];
    return argument.c_str();
}

int HostOpen(const char* name, FileHandle& file) {
    if (name[0] == '\0') {
        file = Wrap(GetStdHandle(STD_INPUT_HANDLE), true);
        return 0;
    }
    // The archive's path comes from the command line.
    std::wstring wide;
    if (!WideName(name, CP_UTF8, wide)) {
        return CodeFor(ERROR_FILE_NOT_FOUND, false);
    }
    // A directory does not open without backup semantics: access denied.
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return LastCode();
    }
    file = Wrap(handle, false);
    return 0;
}

int HostCreate(const char* name, FileHandle source, FileHandle& file) {
    if (name[0] == '\0') {
        file = Wrap(StandardOutput, true);
        return 0;
    }
    std::wstring wide;
    if (!WideName(name, CP_ACP, wide)) {
        return CodeFor(ERROR_INVALID_NAME, true);
    }
    // Opened without truncating: only once it is known not to be the source
    // may its contents go.
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return LastCode(true);
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        const int code = Overwrite(handle, HandleOf(source));
        if (code != 0) {
            CloseHandle(handle);
            return code;
        }
    }
    file = Wrap(handle, false);
    return 0;
}

int HostSeek(FileHandle file, std::uint32_t position) {
    LARGE_INTEGER distance;
    distance.QuadPart = position;
    if (!SetFilePointerEx(HandleOf(file), distance, nullptr, FILE_BEGIN)) {
        return LastCode();
    }
    return 0;
}

int HostRead(FileHandle file, void* buffer, std::size_t count) {
    auto* at = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        const auto part = static_cast<DWORD>(count < MaxTransfer ? count : MaxTransfer);
        DWORD got = 0;
        if (!ReadFile(HandleOf(file), at, part, &got, nullptr)) {
            // A pipe whose writer has gone is at its end.
            if (GetLastError() == ERROR_BROKEN_PIPE) {
                return ShortRead;
            }
            return LastCode();
        }
        if (got == 0) {
            return ShortRead;
        }
        at += got;
        count -= got;
    }
    return 0;
}

int HostWrite(FileHandle file, const void* buffer, std::size_t count) {
    const auto* at = static_cast<const unsigned char*>(buffer);
    while (count > 0) {
        const auto part = static_cast<DWORD>(count < MaxTransfer ? count : MaxTransfer);
        DWORD put = 0;
        if (!WriteFile(HandleOf(file), at, part, &put, nullptr)) {
            return LastCode();
        }
        if (put == 0) {
            return ShortWrite;
        }
        at += put;
        count -= put;
    }
    return 0;
}

int HostClose(FileHandle file) {
    if (file.Standard) {
        return 0;
    }
    if (!CloseHandle(HandleOf(file))) {
        return LastCode();
    }
    return 0;
}

// No in-kernel copy here: members go through the chunk loop.
bool HostCopySourceLength(FileHandle, std::uint64_t&) {
    return false;
}

std::size_t HostCopyInKernel(FileHandle, FileHandle, std::size_t) {
    return 0;
}

// Nothing here is ever copied in the kernel, so nothing needs holding.
void HostHoldInterrupt() {}

void HostReleaseInterrupt() {}

int HostTruncate(FileHandle file, std::uint32_t length) {
    const int code = HostSeek(file, length);
    if (code != 0) {
        return code;
    }
    if (!SetEndOfFile(HandleOf(file))) {
        return LastCode();
    }
    return 0;
}

int HostConsoleWrite(const char* bytes, std::size_t count) {
    DWORD mode = 0;
    if (count > 0 && GetConsoleMode(StandardOutput, &mode)) {
        return WriteConsoleAnsi(StandardOutput, bytes, count) ? 0 : LastCode();
    }
    return HostWrite(Wrap(StandardOutput, true), bytes, count);
}

bool HostConsoleIsDevice() {
    DWORD mode = 0;
    return GetConsoleMode(StandardOutput, &mode) != 0;
}

void HostEndProcess(int status) {
    ExitProcess(static_cast<UINT>(status));
}

void HostStart(void (*onInterrupt)()) {
    // A missing standard output stays missing: writes to it fail as a closed
    // handle, and no file is ever handed out in its place.
    StandardOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    InterruptAction = onInterrupt;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &MainThread,
                    THREAD_SUSPEND_RESUME, FALSE, 0);
    SetConsoleCtrlHandler(OnControl, TRUE);
}
