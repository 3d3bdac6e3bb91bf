// The host layer for Windows.

#include "command_line.h"
#include "host.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

namespace {

int LastError = 0;

bool Failed() {
    LastError = static_cast<int>(GetLastError());
    return false;
}

HANDLE Handle(HostFile file) {
    return reinterpret_cast<HANDLE>(file.Id);
}

// ReadFile and WriteFile move at most a DWORD's worth per call; staying well
// below it keeps each call an ordinary size for the system.
constexpr std::uint64_t MaxTransfer = 1u << 30;

// Buffers below this size come from the ordinary allocator, which hands the
// same memory to the next file of a batch; larger ones are committed afresh.
constexpr std::uint64_t FreshMappingBytes = 2u << 20;

// The search handle and the entry it has found but not yet handed out.
struct Search {
    HANDLE Find;
    WIN32_FIND_DATAA Entry;
    bool Pending;
};

bool WriteAll(HANDLE handle, const void* data, std::uint64_t bytes) {
    const auto* at = static_cast<const char*>(data);
    while (bytes > 0) {
        auto part = static_cast<DWORD>(bytes < MaxTransfer ? bytes : MaxTransfer);
        DWORD written = 0;
        if (!WriteFile(handle, at, part, &written, nullptr)) {
            return Failed();
        }
        if (written == 0) {
            LastError = ERROR_WRITE_FAULT;
            return false;
        }
        at += written;
        bytes -= written;
    }
    return true;
}

// Empties an existing file that was opened for writing, as replacing it
// would. Devices and pipes are left alone.
bool Overwrite(HANDLE handle, HANDLE source) {
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        return true;
    }
    BY_HANDLE_FILE_INFORMATION opened;
    BY_HANDLE_FILE_INFORMATION kept;
    if (!GetFileInformationByHandle(handle, &opened)) {
        return Failed();
    }
    const bool same = GetFileInformationByHandle(source, &kept) &&
                      opened.dwVolumeSerialNumber == kept.dwVolumeSerialNumber &&
                      opened.nFileIndexHigh == kept.nFileIndexHigh &&
                      opened.nFileIndexLow == kept.nFileIndexLow;
    // The system refuses to replace a hidden or system file with a normal one.
    if (same || (opened.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) {
        LastError = ERROR_ACCESS_DENIED;
        return false;
    }
    if (!SetEndOfFile(handle)) {
        return Failed();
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
    return true;
}

} // namespace

const HostSearchRules HostSearch = {"\\:", true};

bool HostFirstArgument(int, char**, std::string& argument) {
    // The C runtime's argv follows other quoting rules than this program's.
    std::vector<std::string> arguments = SplitCommandLine(GetCommandLineA());
    if (arguments.size() < 2) {
        return false;
    }
    argument = arguments[1];
    return true;
}

bool HostStartListing(HostListing& listing, const std::string& mask) {
    auto* search = new Search{};
    search->Find = FindFirstFileA(mask.c_str(), &search->Entry);
    if (search->Find == INVALID_HANDLE_VALUE) {
        delete search;
        return Failed();
    }
    search->Pending = true;
    listing.State = search;
    return true;
}

bool HostNextEntry(HostListing& listing, std::string& name) {
    auto* search = static_cast<Search*>(listing.State);
    for (;;) {
        if (!search->Pending && !FindNextFileA(search->Find, &search->Entry)) {
            return false;
        }
        search->Pending = false;
        if ((search->Entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            name = search->Entry.cFileName;
            return true;
        }
    }
}

void HostEndListing(HostListing& listing) {
    auto* search = static_cast<Search*>(listing.State);
    FindClose(search->Find);
    delete search;
    listing.State = nullptr;
}

bool HostOpenRead(HostFile& file, const std::string& path) {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return Failed();
    }
    file.Id = reinterpret_cast<std::intptr_t>(handle);
    return true;
}

bool HostRead(HostFile file, void* buffer, std::uint64_t count, std::uint64_t& got) {
    got = 0;
    auto* bytes = static_cast<char*>(buffer);
    while (got < count) {
        auto part = static_cast<DWORD>(count - got < MaxTransfer ? count - got : MaxTransfer);
        DWORD n = 0;
        if (!ReadFile(Handle(file), bytes + got, part, &n, nullptr)) {
            return Failed();
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    return true;
}

bool HostFileLength(HostFile file, std::int64_t& length) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(Handle(file), &size)) {
        return Failed();
    }
    length = size.QuadPart;
    return true;
}

bool HostCreate(HostFile& file, const std::string& path, HostFile source) {
    // Opened without truncating: only once it is known not to be the source
    // may its contents go.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return Failed();
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS && !Overwrite(handle, Handle(source))) {
        CloseHandle(handle);
        return false;
    }
    file.Id = reinterpret_cast<std::intptr_t>(handle);
    return true;
}

bool HostWrite(HostFile file, const HostBytes* pieces, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!WriteAll(Handle(file), pieces[i].Data, pieces[i].Bytes)) {
            return false;
        }
    }
    return true;
}

bool HostClose(HostFile file) {
    if (!CloseHandle(Handle(file))) {
        return Failed();
    }
    return true;
}

bool HostAllocate(HostBuffer& buffer, std::uint64_t bytes) {
    buffer = HostBuffer{};
    if (bytes == 0) {
        return true;
    }
    if (bytes > SIZE_MAX / 2) {
        LastError = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    if (bytes < FreshMappingBytes) {
        void* data = std::malloc(static_cast<std::size_t>(bytes));
        if (data == nullptr) {
            LastError = ERROR_NOT_ENOUGH_MEMORY;
            return false;
        }
        buffer.Data = data;
        buffer.Bytes = bytes;
        return true;
    }
    void* data =
        VirtualAlloc(nullptr, static_cast<SIZE_T>(bytes), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (data == nullptr) {
        return Failed();
    }
    buffer.Data = data;
    buffer.Bytes = bytes;
    return true;
}

void HostRelease(HostBuffer& buffer) {
    if (buffer.Bytes >= FreshMappingBytes) {
        VirtualFree(buffer.Data, 0, MEM_RELEASE);
    } else {
        std::free(buffer.Data);
    }
    buffer = HostBuffer{};
}

bool HostConsoleWrite(const char* text, std::size_t bytes) {
    return WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), text, bytes);
}

bool HostConsoleIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

int HostLastError() {
    return LastError;
}

std::string HostErrorText(int code) {
    char* text = nullptr;
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) {
        return "unknown error";
    }
    // The system's texts end with a line break and often a full stop; the
    // report puts the text inside one line.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                          text[length - 1] == ' ' || text[length - 1] == '.')) {
        --length;
    }
    std::string result(text, length);
    LocalFree(text);
    return result;
}

void HostStart(const char*) {}

std::string HostProgramFile() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n > 0 && n < sizeof path) {
        return std::string(path, n);
    }
    return "tambrix.exe";
}

void HostErrorWrite(const char* text, std::size_t bytes) {
    WriteAll(GetStdHandle(STD_ERROR_HANDLE), text, bytes);
}

void HostExit(int status) {
    std::exit(status);
}
