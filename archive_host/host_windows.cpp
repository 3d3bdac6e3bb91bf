// The archive programs' host layer over Win32 files and the console.
//
// arcpack's archive is written under a temporary name with its deletion
// pending from the moment it exists, so that whatever ends the process (a
// failure, Ctrl+C, Ctrl+Break, the process being killed) the system removes
// it when the handle closes. Only the last step clears that and moves it into
// place, and an interrupt that comes then is let pass.

#include "command_line.h"
#include "host.h"
#include "wide_text_windows.h"

#include <windows.h>

#include <vector>

// NTFS compares names with this upper-casing, one UTF-16 unit at a time.
extern "C" WCHAR NTAPI RtlUpcaseUnicodeChar(WCHAR c);

namespace archive_host {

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

// The error of the last failure, for HostFailureText; 0 when it had none.
DWORD LastError = 0;
// The host's own reason for the last failure, when it refused.
const char* LastRefusal = nullptr;

int Failed(DWORD error, bool creating = false) {
    LastError = error;
    LastRefusal = nullptr;
    return CodeFor(error, creating);
}

int LastCode(bool creating = false) {
    return Failed(GetLastError(), creating);
}

// The same for the calls that tell success as a bool.
bool Fails(DWORD error = GetLastError()) {
    Failed(error);
    return false;
}

bool Refused(const char* why) {
    LastError = 0;
    LastRefusal = why;
    return false;
}

// A transfer that ended short without an error of the system.
int Short(int code) {
    LastError = 0;
    LastRefusal = nullptr;
    return code;
}

HANDLE HandleOf(HostFile file) {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(file.Value));
}

// Handle values fit in 32 bits, so that 32- and 64-bit programs can share
// them.
HostFile Wrap(HANDLE handle, bool standard) {
    return HostFile{static_cast<int>(reinterpret_cast<std::intptr_t>(handle)), standard};
}

// ReadFile and WriteFile take a DWORD count.
constexpr std::size_t MaxTransfer = 1u << 30;

HANDLE StandardOutput = nullptr;
// Asked once: text for a console goes out as characters.
bool OutputIsConsole = false;
// The lead byte held back between console writes, one per stream.
HeldLeadByte OutputLead;
HeldLeadByte ErrorLead;

// --- The extractor's ending
//
// A keyboard interrupt: the handler sets the event, and the main thread ends
// the process at its next write, so that no write is cut short by it (a
// process ended in the middle of a large write can leave part of it, cut at a
// page rather than at a chunk).
HANDLE Interrupted = nullptr;
HANDLE MainThread = nullptr;
void (*InterruptAction)() = nullptr;
// The thread that ends the process for the interrupt, once one has taken it
// on: the main thread at its next write, or the handler that gave up on it.
volatile LONG Ender = 0;
// The stream the main thread is writing to, while it is in the system.
HANDLE volatile Writing = nullptr;

// How long the handler waits for the main thread to end the process: a
// write that blocks, on a pipe nobody reads, must not hold the process. One
// wait on the clock, whatever the system's timer tick.
constexpr DWORD GiveUpMs = 2000;

// The thread that had taken on the end before this one tried: 0 when this
// one takes it, this one's own id when it had it already.
LONG TakeTheEnd() {
    return InterlockedCompareExchange(&Ender, static_cast<LONG>(GetCurrentThreadId()), 0);
}

// Called before each write: after an interrupt the main thread writes out the
// console text and ends the process. The writes of that text pass; after a
// handler that gave up waiting, no write of the main thread starts again.
void EndIfInterrupted() {
    if (Interrupted == nullptr || WaitForSingleObject(Interrupted, 0) != WAIT_OBJECT_0) {
        return;
    }
    const LONG ender = TakeTheEnd();
    if (ender == static_cast<LONG>(GetCurrentThreadId())) {
        return;
    }
    if (ender != 0) {
        Sleep(INFINITE);
    }
    if (InterruptAction != nullptr) {
        InterruptAction();
    }
    ExitProcess(255);
}

// Runs on a thread of its own, which the system starts for the event.
BOOL WINAPI OnControlStatus255(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    SetEvent(Interrupted);
    // The main thread ends the process, and this thread with it; coming back
    // from the wait means it is held up in a system call. The console text
    // goes out then, unless standard output is what holds it: a write there
    // would hang as well.
    WaitForSingleObject(MainThread, GiveUpMs);
    if (TakeTheEnd() == 0 && InterruptAction != nullptr && Writing != StandardOutput) {
        InterruptAction();
    }
    // No clean-up of the runtime: the main thread may hold its locks.
    TerminateProcess(GetCurrentProcess(), 255);
    return TRUE;
}

// --- arcpack's ending

HANDLE Temp = INVALID_HANDLE_VALUE;
std::wstring TempPath;

// 0: an interrupt ends the process; 1: the archive is being moved into
// place and the run ends by itself; 2: an interrupt is ending the process;
// 3: the archive's file is being made, not yet marked for deletion; 4: that,
// and an interrupt came, which the main thread carries out once it is marked.
volatile LONG Phase = 0;

constexpr DWORD InterruptedStatus = 0xC000013A; // STATUS_CONTROL_C_EXIT

BOOL WINAPI OnControlRemoveArchive(DWORD event) {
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
    return WideName(text, CP_UTF8, wide) || Fails(ERROR_INVALID_NAME);
}

// --- Files

// A write of the main thread, seen by the interrupt while it is in the system.
BOOL Write(HANDLE handle, const void* buffer, DWORD count, DWORD& put) {
    Writing = handle;
    const BOOL wrote = WriteFile(handle, buffer, count, &put, nullptr);
    Writing = nullptr;
    return wrote;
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
        const int code = Failed(ERROR_ACCESS_DENIED, true);
        LastRefusal = "is the archive itself";
        return code;
    }
    // The system refuses to replace a hidden or system file with a normal one.
    if ((opened.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) {
        return Failed(ERROR_ACCESS_DENIED, true);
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

// The arguments by the system's rule. CommandLineToArgvW lives in shell32,
// whose load would cost every start of the extractor, which never asks:
// found when arcpack does.
LPWSTR* SystemSplit(int& argc) {
    using Split = LPWSTR*(WINAPI*)(LPCWSTR, int*);
    const HMODULE shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const FARPROC found = shell != nullptr ? GetProcAddress(shell, "CommandLineToArgvW") : nullptr;
    if (found == nullptr) {
        return nullptr;
    }
    const auto split = reinterpret_cast<Split>(reinterpret_cast<void (*)()>(found));
    return split(GetCommandLineW(), &argc);
}

} // namespace

void HostStart(Ending ending, void (*onInterrupt)()) {
    // A missing standard output stays missing: writes to it fail as a closed
    // handle, and no file is ever handed out in its place.
    StandardOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    OutputIsConsole = GetConsoleMode(StandardOutput, &mode) != 0;
    if (ending == Ending::RemoveArchive) {
        SetConsoleCtrlHandler(OnControlRemoveArchive, TRUE);
        return;
    }
    InterruptAction = onInterrupt;
    Interrupted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &MainThread,
                    SYNCHRONIZE, FALSE, 0);
    SetConsoleCtrlHandler(OnControlStatus255, TRUE);
}

bool HostArgumentList(int, char**, SplitRule rule, std::vector<std::string>& arguments) {
    arguments.clear();
    if (rule == SplitRule::QuotesOnly) {
        // The C runtime's argv follows other quoting rules than this one.
        arguments = SplitCommandLine(CommandLineUtf8().c_str());
        if (!arguments.empty()) {
            arguments.erase(arguments.begin());
        }
        return true;
    }
    int argc = 0;
    LPWSTR* argv = SystemSplit(argc);
    if (argv == nullptr) {
        return Fails();
    }
    for (int i = 1; i < argc; ++i) {
        std::string argument;
        const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        if (n > 0) {
            argument.resize(static_cast<std::size_t>(n));
            WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, argument.data(), n, nullptr, nullptr);
            argument.resize(static_cast<std::size_t>(n - 1));
        }
        arguments.push_back(argument);
    }
    LocalFree(argv);
    return true;
}

bool HostArguments(int argc, char** argv, SplitRule rule, int& count, const char*& first) {
    static std::vector<std::string> arguments;
    count = 0;
    first = nullptr;
    if (!HostArgumentList(argc, argv, rule, arguments)) {
        return false;
    }
    count = static_cast<int>(arguments.size());
    first = count > 0 ? arguments[0].c_str() : nullptr;
    return true;
}

void HostExit(int status) {
    ExitProcess(static_cast<UINT>(status));
}

const char* HostFailureText() {
    if (LastRefusal != nullptr) {
        return LastRefusal;
    }
    if (LastError == 0) {
        return nullptr;
    }
    static char text[256];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, LastError, 0, text, sizeof text, nullptr);
    // The system's texts end with a line break, which the caller puts itself.
    while (length > 0 &&
           (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) {
        --length;
    }
    if (length == 0) {
        return nullptr;
    }
    text[length] = '\0';
    // Some texts run over several lines; the cause is one.
    for (DWORD i = 0; i < length; ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            text[i] = ' ';
        }
    }
    return text;
}

int HostConsoleWrite(const char* bytes, std::size_t count) {
    if (count > 0 && OutputIsConsole) {
        EndIfInterrupted();
        Writing = StandardOutput;
        const bool wrote = WriteConsoleAnsi(StandardOutput, OutputLead, bytes, count);
        Writing = nullptr;
        return wrote ? 0 : LastCode();
    }
    std::size_t done = 0;
    return HostWrite(Wrap(StandardOutput, true), bytes, count, done);
}

bool HostConsoleIsTerminal() {
    return OutputIsConsole;
}

void HostErrorWrite(const char* bytes, std::size_t count, TextFrom from) {
    const DWORD saved = LastError;
    const char* refusal = LastRefusal;
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    std::size_t done = 0;
    // The command line and a Unicode list are UTF-8; the archive's text is
    // already in the ANSI code page.
    const bool utf8 = from != TextFrom::Archive;
    if (count > 0 && GetConsoleMode(error, &mode)) {
        utf8 ? WriteConsoleUtf8(error, bytes, count)
             : WriteConsoleAnsi(error, ErrorLead, bytes, count);
    } else if (utf8) {
        // In the ANSI code page, as all redirected text is.
        const std::string ansi = AnsiFromUtf8(bytes, count);
        HostWrite(Wrap(error, true), ansi.data(), ansi.size(), done);
    } else {
        HostWrite(Wrap(error, true), bytes, count, done);
    }
    LastError = saved;
    LastRefusal = refusal;
}

bool HostInputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool HostReadInput(std::string& text) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // A list from a file is held once, not in a string grown by doubling.
    LARGE_INTEGER size;
    if (GetFileType(input) == FILE_TYPE_DISK && GetFileSizeEx(input, &size)) {
        text.reserve(text.size() + static_cast<std::size_t>(size.QuadPart) + 1);
    }
    char piece[65536];
    for (;;) {
        // A pipe whose writer has gone is at its end too.
        std::size_t got = 0;
        const int code = HostRead(Wrap(input, true), piece, sizeof piece, got);
        text.append(piece, got);
        if (code != 0) {
            return code == ShortRead;
        }
    }
}

const archive::NameRules HostNameRules = archive::NameRules::Windows;

int HostOpen(const char* name, ReadAs as, HostFile& file) {
    // The archive's path comes from the command line, a member's name from
    // the archive's text.
    const bool member = as == ReadAs::Member;
    std::wstring wide;
    if (!WideName(name, member ? CP_ACP : CP_UTF8, wide)) {
        return Failed(member ? ERROR_INVALID_NAME : ERROR_FILE_NOT_FOUND);
    }
    // A directory does not open without backup semantics: access denied. A
    // member is read once, from its start to its end.
    HANDLE handle = CreateFileW(
        wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        member ? FILE_FLAG_SEQUENTIAL_SCAN : FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return LastCode();
    }
    if (member && GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        Refused("not a regular file");
        return CodeFor(ERROR_ACCESS_DENIED, false);
    }
    file = Wrap(handle, false);
    return 0;
}

int HostCreate(const char* name, HostFile source, HostFile& file) {
    if (name[0] == '\0') {
        file = Wrap(StandardOutput, true);
        return 0;
    }
    std::wstring wide;
    if (!WideName(name, CP_ACP, wide)) {
        return Failed(ERROR_INVALID_NAME, true);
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

int HostSeek(HostFile file, std::uint32_t position) {
    LARGE_INTEGER distance;
    distance.QuadPart = position;
    if (!SetFilePointerEx(HandleOf(file), distance, nullptr, FILE_BEGIN)) {
        return LastCode();
    }
    return 0;
}

int HostRead(HostFile file, void* buffer, std::size_t count, std::size_t& done) {
    auto* at = static_cast<unsigned char*>(buffer);
    done = 0;
    while (done < count) {
        const std::size_t left = count - done;
        const auto part = static_cast<DWORD>(left < MaxTransfer ? left : MaxTransfer);
        DWORD got = 0;
        if (!ReadFile(HandleOf(file), at + done, part, &got, nullptr)) {
            // A pipe whose writer has gone is at its end.
            if (GetLastError() == ERROR_BROKEN_PIPE) {
                return Short(ShortRead);
            }
            return LastCode();
        }
        if (got == 0) {
            return Short(ShortRead);
        }
        done += got;
    }
    return 0;
}

int HostWrite(HostFile file, const void* buffer, std::size_t count, std::size_t& done) {
    const auto* at = static_cast<const unsigned char*>(buffer);
    done = 0;
    while (done < count) {
        const std::size_t left = count - done;
        const auto part = static_cast<DWORD>(left < MaxTransfer ? left : MaxTransfer);
        DWORD put = 0;
        EndIfInterrupted();
        if (!Write(HandleOf(file), at + done, part, put)) {
            done += put;
            return LastCode();
        }
        if (put == 0) {
            return Short(ShortWrite);
        }
        done += put;
    }
    return 0;
}

int HostClose(HostFile file) {
    if (file.Standard) {
        return 0;
    }
    if (!CloseHandle(HandleOf(file))) {
        return LastCode();
    }
    return 0;
}

bool HostFileSize(HostFile file, std::uint64_t& size) {
    LARGE_INTEGER length;
    if (GetFileType(HandleOf(file)) != FILE_TYPE_DISK) {
        return Refused("not a regular file");
    }
    if (!GetFileSizeEx(HandleOf(file), &length)) {
        return Fails();
    }
    size = static_cast<std::uint64_t>(length.QuadPart);
    return true;
}

bool HostMemberSize(const char* name, std::uint64_t& size) {
    std::wstring wide;
    if (!WideName(name, CP_ACP, wide)) {
        return Fails(ERROR_INVALID_NAME);
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        return Fails();
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Refused("not a regular file");
    }
    size = std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
    return true;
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
                return EndCreating(Fails(error));
            }
            return EndCreating(true);
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return EndCreating(Fails(error));
        }
    }
    return EndCreating(Fails(ERROR_FILE_EXISTS));
}

bool HostWriteArchive(const void* bytes, std::size_t count) {
    std::size_t done = 0;
    const int code = HostWrite(Wrap(Temp, false), bytes, count, done);
    // A medium that took nothing is full, in the system's words too.
    if (code == ShortWrite && LastError == 0) {
        Failed(ERROR_DISK_FULL);
    }
    return code == 0;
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
        return Fails();
    }
    if (InterlockedCompareExchange(&Phase, 1, 0) != 0) {
        // An interrupt is ending the process.
        Sleep(INFINITE);
    }
    if (!PendingDeletion(Temp, false)) {
        return Fails();
    }
    const HANDLE written = Temp;
    Temp = INVALID_HANDLE_VALUE;
    if (!CloseHandle(written)) {
        const DWORD error = GetLastError();
        DeleteFileW(TempPath.c_str());
        return Fails(error);
    }
    // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing name;
    // MOVEFILE_WRITE_THROUGH returns once the new name is on the medium.
    if (!MoveFileExW(TempPath.c_str(), wide.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        exists = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
        DeleteFileW(TempPath.c_str());
        return Fails(error);
    }
    return true;
}

void HostDiscard() {
    if (Temp != INVALID_HANDLE_VALUE) {
        CloseHandle(Temp);
        Temp = INVALID_HANDLE_VALUE;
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

} // namespace archive_host
