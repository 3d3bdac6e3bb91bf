// The host layer for Windows.

#include "command_line.h"
#include "fatal.h"
#include "host.h"
#include "mask.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

namespace sound_host {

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
    WIN32_FIND_DATAW Entry;
    bool Pending;
};

// Names and text are UTF-8 inside the program; the system's wide calls take
// UTF-16, and redirected output is in the ANSI code page.
std::wstring Widen(const std::string& text) {
    std::wstring wide;
    if (text.empty()) {
        return wide;
    }
    const int length = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    wide.resize(static_cast<std::size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), n);
    return wide;
}

std::string Utf8(const wchar_t* text) {
    std::string narrow;
    const int wide = static_cast<int>(wcslen(text));
    if (wide == 0) {
        return narrow;
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, wide, nullptr, 0, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, text, wide, narrow.data(), n, nullptr, nullptr);
    return narrow;
}

// The length of text without an incomplete UTF-8 sequence at its end, which
// a full console buffer may have cut off from the rest of its character.
std::size_t CompleteLength(const char* text, std::size_t size) {
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(text[size - back]);
        if ((byte & 0xC0) == 0x80) {
            continue;
        }
        const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return needed > back ? size - back : size;
    }
    return size;
}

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

bool WriteWide(HANDLE handle, const wchar_t* at, std::size_t left) {
    while (left > 0) {
        const auto part = static_cast<DWORD>(left < 8192 ? left : 8192);
        DWORD written = 0;
        if (!WriteConsoleW(handle, at, part, &written, nullptr)) {
            return Failed();
        }
        if (written == 0) {
            LastError = ERROR_WRITE_FAULT;
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

// The start of a character whose rest comes with the next write, one per
// stream.
struct HeldBytes {
    char Bytes[3];
    std::size_t Count = 0;
};

// Console text: the characters themselves on a console, so that it shows
// names as the file system has them; the ANSI code page's bytes when
// redirected, as scripts have always read them. Converted a piece at a time
// in fixed buffers, allocating nothing, since the fatal report writes
// through here.
bool WriteText(HANDLE handle, bool console, HeldBytes& held, const char* text, std::size_t bytes) {
    constexpr std::size_t Piece = 2048;
    char utf8[sizeof held.Bytes + Piece];
    wchar_t wide[sizeof held.Bytes + Piece];
    // At most three bytes of a code page per UTF-16 unit, as UTF-8 takes.
    char ansi[3 * (sizeof held.Bytes + Piece)];
    while (bytes > 0) {
        std::size_t used = held.Count;
        std::memcpy(utf8, held.Bytes, used);
        const std::size_t take = bytes < Piece ? bytes : Piece;
        std::memcpy(utf8 + used, text, take);
        used += take;
        text += take;
        bytes -= take;
        const std::size_t complete = CompleteLength(utf8, used);
        held.Count = used - complete;
        std::memcpy(held.Bytes, utf8 + complete, held.Count);
        if (complete == 0) {
            continue;
        }
        const int units = MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(complete), wide,
                                              static_cast<int>(sizeof wide / sizeof wide[0]));
        if (console) {
            if (!WriteWide(handle, wide, static_cast<std::size_t>(units))) {
                return false;
            }
            continue;
        }
        // No best fit: a character the code page lacks becomes the default
        // character instead of a look-alike that names another file. UTF-8,
        // also as the ANSI code page, and a few others take no flags.
        DWORD flags = WC_NO_BEST_FIT_CHARS;
        int n =
            WideCharToMultiByte(CP_ACP, flags, wide, units, ansi, sizeof ansi, nullptr, nullptr);
        if (n == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
            flags = 0;
            n = WideCharToMultiByte(CP_ACP, flags, wide, units, ansi, sizeof ansi, nullptr,
                                    nullptr);
        }
        if (!WriteAll(handle, ansi, static_cast<std::uint64_t>(n > 0 ? n : 0))) {
            return false;
        }
    }
    return true;
}

// Whether standard output and standard error are consoles, asked once.
bool OutputIsConsole = false;
bool ErrorIsConsole = false;
HeldBytes HeldOutput;
HeldBytes HeldError;

bool IsConsole(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// UTF-16 text into UTF-8 in room bytes, cut at a whole character and
// zero-terminated; allocates nothing.
void Utf8Into(const wchar_t* text, std::size_t length, char* out, std::size_t room) {
    if (room == 0) {
        return;
    }
    int n = 0;
    // A text that does not fit is cut a unit at a time, never inside a
    // surrogate pair.
    while (length > 0 &&
           (n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out,
                                    static_cast<int>(room - 1), nullptr, nullptr)) == 0) {
        length -= length >= 2 && text[length - 1] >= 0xDC00 && text[length - 1] <= 0xDFFF ? 2 : 1;
    }
    out[n] = '\0';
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

const HostSearchRules HostSearch = {WindowsPrefixEnds, true, true};

const ShellQuoting HostShell = ShellQuoting::Cmd;

std::vector<std::string> HostArguments(int, char**) {
    // The C runtime's argv follows other quoting rules than this program's.
    std::vector<std::string> arguments = SplitCommandLine(Utf8(GetCommandLineW()));
    if (!arguments.empty()) {
        arguments.erase(arguments.begin());
    }
    return arguments;
}

bool HostStartListing(HostListing& listing, const std::string& mask) {
    auto* search = new Search{};
    search->Find = FindFirstFileW(Widen(mask).c_str(), &search->Entry);
    if (search->Find == INVALID_HANDLE_VALUE) {
        delete search;
        // No room for the search is no "No matches".
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY) {
            FailRun(FailureKind::OutOfMemory, 0);
        }
        return Failed();
    }
    search->Pending = true;
    listing.State = search;
    return true;
}

bool HostNextEntry(HostListing& listing, std::string& name) {
    auto* search = static_cast<Search*>(listing.State);
    for (;;) {
        if (!search->Pending && !FindNextFileW(search->Find, &search->Entry)) {
            return false;
        }
        search->Pending = false;
        if ((search->Entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            name = Utf8(search->Entry.cFileName);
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
    HANDLE handle =
        CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
    HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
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

namespace {

struct PairTask {
    void (*Task)(void*);
    void* Argument;
};

DWORD WINAPI RunPairTask(LPVOID argument) {
    const PairTask& pair = *static_cast<PairTask*>(argument);
    pair.Task(pair.Argument);
    return 0;
}

} // namespace

void HostRunPair(void (*task)(void*), void* first, void* second) {
    PairTask pair{task, first};
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    // The Windows API's own thread: the runtime is linked in statically, and
    // a thread of the C++ library's would bring its POSIX layer along.
    HANDLE thread = system.dwNumberOfProcessors > 1
                        ? CreateThread(nullptr, 0, &RunPairTask, &pair, 0, nullptr)
                        : nullptr;
    if (thread == nullptr) {
        task(first);
    }
    task(second);
    if (thread != nullptr) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

bool HostConsoleWrite(const char* text, std::size_t bytes) {
    return WriteText(GetStdHandle(STD_OUTPUT_HANDLE), OutputIsConsole, HeldOutput, text, bytes);
}

bool HostConsoleIsTerminal() {
    return OutputIsConsole;
}

bool HostErrorIsTerminal() {
    return ErrorIsConsole;
}

std::uint64_t HostMilliseconds() {
    return GetTickCount64();
}

bool HostEnvironment(const char* name, std::string& value) {
    const std::wstring wide = Widen(name);
    const DWORD length = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (length == 0) {
        return false;
    }
    std::wstring text(length, L'\0');
    if (GetEnvironmentVariableW(wide.c_str(), text.data(), length) + 1 != length) {
        return false;
    }
    text.resize(length - 1);
    value = Utf8(text.c_str());
    return true;
}

int HostLastError() {
    return LastError;
}

void HostErrorText(int code, char* text, std::size_t room) {
    // A fixed buffer, not one that the system allocates.
    static wchar_t message[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, static_cast<DWORD>(code), 0, message,
                                  sizeof message / sizeof message[0], nullptr);
    // The system's texts end with a line break and often a full stop; the
    // report puts the text inside one line.
    while (length > 0 && (message[length - 1] == L'\r' || message[length - 1] == L'\n' ||
                          message[length - 1] == L' ' || message[length - 1] == L'.')) {
        --length;
    }
    if (length == 0) {
        constexpr wchar_t Unknown[] = L"unknown error";
        Utf8Into(Unknown, std::size(Unknown) - 1, text, room);
        return;
    }
    Utf8Into(message, length, text, room);
}

void HostStart(const char*) {
    OutputIsConsole = IsConsole(STD_OUTPUT_HANDLE);
    ErrorIsConsole = IsConsole(STD_ERROR_HANDLE);
}

void HostProgramFile(char* path, std::size_t room) {
    static wchar_t wide[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, wide, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        Utf8Into(wide, n, path, room);
        return;
    }
    // The program's own name then: wav2qvs shares this host.
    std::size_t at = 0;
    for (const char* part : {FailureProgram, ".exe"}) {
        for (; *part != '\0' && at + 1 < room; ++part) {
            path[at++] = *part;
        }
    }
    if (room > 0) {
        path[at] = '\0';
    }
}

void HostErrorWrite(const char* text, std::size_t bytes) {
    WriteText(GetStdHandle(STD_ERROR_HANDLE), ErrorIsConsole, HeldError, text, bytes);
}

void HostExit(int status) {
    std::exit(status);
}

namespace {

// Held by the steps that put a file in place, and taken for good by an
// interrupt, which so waits for them and stops the next.
SRWLOCK HoldLock = SRWLOCK_INIT;
int HoldDepth = 0;
// What the interrupt writes to the console of standard error; changed under
// the hold.
wchar_t InterruptText[64];
DWORD InterruptUnits = 0;

// Ends the process as the system's own handling of Ctrl+C would, with its
// status, once the interrupt text has cleared a line drawn in place; the
// temporary file goes with its handle, which carries the delete
// disposition. No clean-up of the runtime: the main thread is still running.
BOOL WINAPI OnControl(DWORD) {
    AcquireSRWLockExclusive(&HoldLock);
    DWORD written = 0;
    if (InterruptUnits > 0) {
        WriteConsoleW(GetStdHandle(STD_ERROR_HANDLE), InterruptText, InterruptUnits, &written,
                      nullptr);
    }
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
}

bool SetDeleteOnClose(HANDLE handle, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) ||
           Failed();
}

void CatchControl() {
    static const bool caught = SetConsoleCtrlHandler(OnControl, TRUE) != 0;
    (void)caught;
}

} // namespace

void HostHoldInterrupt() {
    if (HoldDepth++ == 0) {
        AcquireSRWLockExclusive(&HoldLock);
    }
}

void HostAllowInterrupt() {
    if (--HoldDepth == 0) {
        ReleaseSRWLockExclusive(&HoldLock);
    }
}

void HostSetInterruptText(const char* text, std::size_t bytes) {
    // Only a console shows what is drawn in place.
    if (!ErrorIsConsole) {
        return;
    }
    if (bytes > std::size(InterruptText)) {
        bytes = std::size(InterruptText);
    }
    HostHoldInterrupt();
    if (bytes > 0) {
        CatchControl();
    }
    for (std::size_t k = 0; k < bytes; ++k) {
        InterruptText[k] = static_cast<wchar_t>(static_cast<unsigned char>(text[k]));
    }
    InterruptUnits = static_cast<DWORD>(bytes);
    HostAllowInterrupt();
}

bool HostCreateTemporary(HostFile& file, const std::string& path) {
    CatchControl();
    HostHoldInterrupt();
    // CREATE_NEW: never over anything of that name, a link included.
    HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool created = handle != INVALID_HANDLE_VALUE || Failed();
    // The system removes the file when the handle closes, however the process
    // ends, until the disposition is taken back.
    if (created && !SetDeleteOnClose(handle, true)) {
        CloseHandle(handle);
        DeleteFileW(Widen(path).c_str());
        created = false;
    }
    if (created) {
        file.Id = reinterpret_cast<std::intptr_t>(handle);
    }
    HostAllowInterrupt();
    return created;
}

std::uint64_t HostRunNumber() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    const std::uint64_t time = std::uint64_t{now.dwHighDateTime} << 32 | now.dwLowDateTime;
    return (std::uint64_t{GetCurrentProcessId()} << 32) ^ time ^
           static_cast<std::uint64_t>(counter.QuadPart);
}

bool HostFinishTemporary(HostFile file) {
    // Flushed before it takes a name, so that a power cut cannot leave an
    // empty file under a name that held a whole one.
    const bool flushed = FlushFileBuffers(Handle(file)) || Failed();
    HostHoldInterrupt();
    // A file that did not reach the medium goes with its handle.
    bool kept = flushed && SetDeleteOnClose(Handle(file), false);
    bool closed = CloseHandle(Handle(file)) || Failed();
    HostAllowInterrupt();
    return kept && closed;
}

void HostDiscardTemporary(HostFile file, const std::string&) {
    CloseHandle(Handle(file));
}

bool HostRename(const std::string& from, const std::string& to, bool replace) {
    return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(),
                       replace ? MOVEFILE_REPLACE_EXISTING : 0) ||
           Failed();
}

bool HostLink(const std::string& existing, const std::string& name) {
    return CreateHardLinkW(Widen(name).c_str(), Widen(existing).c_str(), nullptr) || Failed();
}

bool HostRemove(const std::string& path) {
    return DeleteFileW(Widen(path).c_str()) || Failed();
}

bool HostExists(const std::string& path) {
    if (GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

void HostSyncFolder(const std::string&) {
    // The system's own journal keeps a folder's renames whole.
}

namespace {

// The path the system ends at for path, through every link, or empty.
std::wstring FinalPath(const std::wstring& path) {
    HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::wstring();
    }
    std::wstring final(MAX_PATH, L'\0');
    DWORD n = 0;
    while ((n = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()),
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)) >=
           final.size()) {
        final.resize(n + 1);
    }
    CloseHandle(handle);
    final.resize(n);
    // The long-path prefix the system puts on it is not a user's way of
    // writing a path.
    if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        final = L"\\\\" + final.substr(8);
    } else if (final.rfind(L"\\\\?\\", 0) == 0) {
        final = final.substr(4);
    }
    return final;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

} // namespace

bool HostFollowLinks(const std::string& path, std::string& target) {
    target = path;
    const std::wstring wide = Widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    const std::wstring final = FinalPath(wide);
    if (final.empty()) {
        // A link whose target cannot be opened leads to nothing.
        return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 || Failed();
    }
    // Only the file itself being a link counts: the same file reached through
    // its folder's final path is no link, whatever the folder's own path is.
    const std::string prefix = MaskDirectoryPrefix(path, WindowsPrefixEnds);
    const std::wstring folder = FinalPath(Widen(prefix.empty() ? std::string(".") : prefix));
    std::wstring leaf = Widen(path.substr(prefix.size()));
    if (!folder.empty() && SamePath(final, folder + (folder.back() == L'\\' ? L"" : L"\\") + leaf)) {
        return true;
    }
    target = Utf8(final.c_str());
    return true;
}

bool HostFileIdentity(const std::string& path, std::string& identity) {
    HANDLE handle = CreateFileW(Widen(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return Failed();
    }
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(handle, &information) || Failed();
    CloseHandle(handle);
    if (known) {
        identity = std::to_string(information.dwVolumeSerialNumber) + ":" +
                   std::to_string(information.nFileIndexHigh) + ":" +
                   std::to_string(information.nFileIndexLow);
    }
    return known;
}

bool HostIsReadOnly(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool HostTakePermissions(HostFile, const std::string&) {
    // A file made in the folder takes its access rules from the folder, as
    // a file an editor saves does.
    return true;
}

} // namespace sound_host
