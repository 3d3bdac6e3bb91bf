// The packer's host layer over Win32 files and the console.
//
// The archive is written under a temporary name with its deletion pending
// from the moment it exists, so that whatever ends the process (a failure,
// Ctrl+C, Ctrl+Break, the process being killed) the system removes it when
// the handle closes. Only the last step clears that and moves it into place,
// and an interrupt that comes then is let pass.

#include "packer_host.h"
#include "wide_text_windows.h"

#include <windows.h>

#include <shellapi.h>

// NTFS compares names with this upper-casing, one UTF-16 unit at a time.
extern "C" WCHAR NTAPI RtlUpcaseUnicodeChar(WCHAR c);

namespace {

DWORD LastError = 0;
const char* LastRefusal = nullptr;

bool Failed(DWORD error = GetLastError()) {
    LastError = error;
    LastRefusal = nullptr;
    return false;
}

bool Refused(const char* why) {
    LastError = 0;
    LastRefusal = why;
    return false;
}

HANDLE StandardOutput = nullptr;
bool OutputIsConsole = false;
// The lead byte held back between console writes, one per stream.
HeldLeadByte OutputLead;
HeldLeadByte ErrorLead;

HANDLE Temp = INVALID_HANDLE_VALUE;
std::wstring TempPath;

// 0: an interrupt ends the process; 1: the archive is being moved into
// place and the run ends by itself; 2: an interrupt is ending the process;
// 3: the archive's file is being made, not yet marked for deletion; 4: that,
// and an interrupt came, which the main thread carries out once it is marked.
volatile LONG Phase = 0;

constexpr DWORD InterruptedStatus = 0xC000013A; // STATUS_CONTROL_C_EXIT

BOOL WINAPI OnControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    if (InterlockedCompareExchange(&Phase, 2, 0) == 0) {
        // The pending deletion takes the archive being written with it.
        TerminateProcess(GetCurrentProcess(), InterruptedStatus);
    }
    InterlockedCompareExchange(&Phase, 4, 3);
    // The main thread ends the process: a closed console would end it as
    // soon as this returns, in the middle of making or moving the file.
    Sleep(INFINITE);
    return TRUE;
}

// Leaves phase 3, carrying out an interrupt that came during it; gives result.
bool EndCreating(bool result) {
    if (InterlockedCompareExchange(&Phase, 0, 3) == 4) {
        TerminateProcess(GetCurrentProcess(), InterruptedStatus);
    }
    return result;
}

bool PendingDeletion(HANDLE file, bool pending) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = pending ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

bool WideFromUtf8(const char* text, std::wstring& wide) {
    return WideName(text, CP_UTF8, wide) || Failed(ERROR_INVALID_NAME);
}

bool WriteAll(HANDLE handle, const void* bytes, std::size_t count) {
    const auto* at = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        const DWORD part = count < (1u << 30) ? static_cast<DWORD>(count) : (1u << 30);
        DWORD put = 0;
        if (!WriteFile(handle, at, part, &put, nullptr)) {
            return Failed();
        }
        if (put == 0) {
            return Failed(ERROR_DISK_FULL);
        }
        at += put;
        count -= put;
    }
    return true;
}

} // namespace

void HostStart() {
    StandardOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    OutputIsConsole = GetConsoleMode(StandardOutput, &mode) != 0;
    SetConsoleCtrlHandler(OnControl, TRUE);
}

bool HostArguments(int, char**, std::string& first, int& count) {
    // The system's rule of quotes and backslashes, as other programs today
    // take their arguments.
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr) {
        return Failed();
    }
    count = argc > 0 ? argc - 1 : 0;
    first.clear();
    if (count > 0) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, nullptr, 0, nullptr, nullptr);
        if (n > 0) {
            first.resize(static_cast<std::size_t>(n));
            WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, first.data(), n, nullptr, nullptr);
            first.resize(static_cast<std::size_t>(n - 1));
        }
    }
    LocalFree(argv);
    return true;
}

bool HostInputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool HostReadInput(std::string& list) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // A list from a file is held once, not in a string grown by doubling.
    LARGE_INTEGER size;
    if (GetFileType(input) == FILE_TYPE_DISK && GetFileSizeEx(input, &size)) {
        list.reserve(static_cast<std::size_t>(size.QuadPart) + 1);
    }
    char piece[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(input, piece, sizeof piece, &got, nullptr)) {
            // A pipe whose writer has gone is at its end.
            return GetLastError() == ERROR_BROKEN_PIPE || Failed();
        }
        if (got == 0) {
            return true;
        }
        list.append(piece, got);
    }
}

const char* HostNameFromUtf8(const std::string& text, std::string& name) {
    const auto length = static_cast<int>(text.size());
    const int n =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (n <= 0) {
        return "not valid UTF-8";
    }
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), n);
    if (GetACP() == CP_UTF8) {
        name = text;
        return nullptr;
    }
    // No best fit: a character the code page lacks is refused, never swapped
    // for a look-alike that names another file.
    BOOL substituted = FALSE;
    const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), n, nullptr, 0,
                                          nullptr, &substituted);
    if (bytes <= 0 || substituted) {
        return "a character the ANSI code page cannot hold";
    }
    name.assign(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), n, name.data(), bytes, nullptr,
                        &substituted);
    std::wstring back;
    if (!WideName(name.c_str(), CP_ACP, back) || back != wide) {
        return "a character the ANSI code page cannot hold";
    }
    return nullptr;
}

std::size_t HostNameFoldings() {
    return 1;
}

unsigned HostFoldingCodePage(std::size_t) {
    return GetACP();
}

std::u16string HostNameKey(std::size_t, std::string_view name) {
    // Read as the extractor reads names: the ANSI code page, undefined bytes
    // as the default character.
    std::wstring wide;
    if (!name.empty()) {
        const auto length = static_cast<int>(name.size());
        const int n = MultiByteToWideChar(CP_ACP, 0, name.data(), length, nullptr, 0);
        wide.resize(static_cast<std::size_t>(n > 0 ? n : 0));
        MultiByteToWideChar(CP_ACP, 0, name.data(), length, wide.data(), n);
    }
    // A 0 between components; no empty or `.` ones, as the system drops them.
    std::u16string key;
    std::u16string component;
    const auto endComponent = [&] {
        if (!component.empty() && component != u".") {
            if (!key.empty()) {
                key += u'\0';
            }
            key += component;
        }
        component.clear();
    };
    for (const wchar_t c : wide) {
        if (c == L'\\' || c == L'/') {
            endComponent();
        } else {
            component += static_cast<char16_t>(RtlUpcaseUnicodeChar(c));
        }
    }
    endComponent();
    return key;
}

bool HostMemberSize(const char* name, std::uint64_t& size) {
    std::wstring wide;
    if (!WideName(name, CP_ACP, wide)) {
        return Failed(ERROR_INVALID_NAME);
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        return Failed();
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Refused("not a regular file");
    }
    size = std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
    return true;
}

bool HostOpenMember(const char* name, HostHandle& file) {
    std::wstring wide;
    if (!WideName(name, CP_ACP, wide)) {
        return Failed(ERROR_INVALID_NAME);
    }
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return Failed();
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return Refused("not a regular file");
    }
    file = HostHandle{reinterpret_cast<std::intptr_t>(handle)};
    return true;
}

bool HostRead(HostHandle file, void* buffer, std::size_t count, std::size_t& got) {
    got = 0;
    while (got < count) {
        const std::size_t left = count - got;
        const DWORD part = left < (1u << 30) ? static_cast<DWORD>(left) : (1u << 30);
        DWORD arrived = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(file.Value), static_cast<char*>(buffer) + got, part,
                      &arrived, nullptr)) {
            return Failed();
        }
        if (arrived == 0) {
            break;
        }
        got += arrived;
    }
    return true;
}

void HostClose(HostHandle file) {
    CloseHandle(reinterpret_cast<HANDLE>(file.Value));
}

bool HostExists(const char* path) {
    std::wstring wide;
    return WideName(path, CP_UTF8, wide) &&
           GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool HostCreateArchive(const char* path) {
    std::wstring wide;
    if (!WideFromUtf8(path, wide)) {
        return false;
    }
    // Another run may pick the same name at the same moment; the exclusive
    // create tells, and the next name is tried.
    InterlockedExchange(&Phase, 3);
    unsigned value = static_cast<unsigned>(GetCurrentProcessId()) * 2654435761u ^ GetTickCount();
    for (int attempt = 0; attempt < 100; ++attempt, value = value * 1103515245u + 12345u) {
        wchar_t suffix[16];
        constexpr wchar_t Digits[] = L"0123456789abcdef";
        suffix[0] = L'.';
        suffix[1] = L't';
        suffix[2] = L'm';
        suffix[3] = L'p';
        for (int i = 0; i < 6; ++i) {
            suffix[4 + i] = Digits[(value >> (4 * i)) & 0xF];
        }
        suffix[10] = L'\0';
        TempPath = wide + suffix;
        Temp = CreateFileW(TempPath.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (Temp != INVALID_HANDLE_VALUE) {
            if (!PendingDeletion(Temp, true)) {
                const DWORD error = GetLastError();
                CloseHandle(Temp);
                Temp = INVALID_HANDLE_VALUE;
                DeleteFileW(TempPath.c_str());
                return EndCreating(Failed(error));
            }
            return EndCreating(true);
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return EndCreating(Failed(error));
        }
    }
    return EndCreating(Failed(ERROR_FILE_EXISTS));
}

bool HostWriteArchive(const void* bytes, std::size_t count) {
    return WriteAll(Temp, bytes, count);
}

bool HostFinish(const char* path, bool& exists) {
    exists = false;
    std::wstring wide;
    if (!WideFromUtf8(path, wide)) {
        return false;
    }
    // On the medium before it takes the name: after a crash the name holds
    // the whole archive or nothing. A failure leaves the file marked for
    // deletion, so it goes with its handle.
    if (!FlushFileBuffers(Temp)) {
        return Failed();
    }
    if (InterlockedCompareExchange(&Phase, 1, 0) != 0) {
        // An interrupt is ending the process.
        Sleep(INFINITE);
    }
    if (!PendingDeletion(Temp, false)) {
        return Failed();
    }
    const HANDLE written = Temp;
    Temp = INVALID_HANDLE_VALUE;
    if (!CloseHandle(written)) {
        const DWORD error = GetLastError();
        DeleteFileW(TempPath.c_str());
        return Failed(error);
    }
    // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing name;
    // MOVEFILE_WRITE_THROUGH returns once the new name is on the medium.
    if (!MoveFileExW(TempPath.c_str(), wide.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        exists = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
        DeleteFileW(TempPath.c_str());
        return Failed(error);
    }
    return true;
}

void HostDiscard() {
    if (Temp != INVALID_HANDLE_VALUE) {
        CloseHandle(Temp);
        Temp = INVALID_HANDLE_VALUE;
    }
}

const char* HostFailureText() {
    if (LastRefusal != nullptr) {
        return LastRefusal;
    }
    static char text[256];
    // One line, without the line end the system's texts carry.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                      FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                  nullptr, LastError, 0, text, sizeof text, nullptr);
    while (length > 0 && text[length - 1] == ' ') {
        --length;
    }
    if (length == 0) {
        return "failed";
    }
    text[length] = '\0';
    return text;
}

int HostConsoleWrite(const char* bytes, std::size_t count) {
    if (count > 0 && OutputIsConsole) {
        return WriteConsoleAnsi(StandardOutput, OutputLead, bytes, count) ? 0 : (Failed(), 1);
    }
    return WriteAll(StandardOutput, bytes, count) ? 0 : 1;
}

bool HostConsoleIsTerminal() {
    return OutputIsConsole;
}

void HostErrorWrite(const char* bytes, std::size_t count, bool fromCommandLine) {
    const DWORD saved = LastError;
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (count > 0 && GetConsoleMode(error, &mode)) {
        fromCommandLine ? WriteConsoleUtf8(error, bytes, count)
                        : WriteConsoleAnsi(error, ErrorLead, bytes, count);
    } else if (fromCommandLine) {
        // Redirected text is in the ANSI code page, as the names are.
        const std::string ansi = AnsiFromUtf8(bytes, count);
        WriteAll(error, ansi.data(), ansi.size());
    } else {
        WriteAll(error, bytes, count);
    }
    LastError = saved;
}

void HostExit(int status) {
    ExitProcess(static_cast<UINT>(status));
}
