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
BOOL WINAPI OnControl(DWORD event) {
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

int HostOpen(const char* name, HostFile& file) {
    // The archive's path comes from the command line.
    std::wstring wide;
    if (!WideName(name, CP_UTF8, wide)) {
        return Failed(ERROR_FILE_NOT_FOUND);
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
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                          text[length - 1] == ' ')) {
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

void HostErrorWrite(const char* bytes, std::size_t count, TextFrom from) {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (count > 0 && GetConsoleMode(error, &mode)) {
        from == TextFrom::CommandLine ? WriteConsoleUtf8(error, bytes, count)
                                      : WriteConsoleAnsi(error, ErrorLead, bytes, count);
        return;
    }
    std::size_t done = 0;
    if (from == TextFrom::CommandLine) {
        // In the ANSI code page, as all redirected text is.
        const std::string ansi = AnsiFromUtf8(bytes, count);
        HostWrite(Wrap(error, true), ansi.data(), ansi.size(), done);
        return;
    }
    HostWrite(Wrap(error, true), bytes, count, done);
}

bool HostConsoleIsTerminal() {
    return OutputIsConsole;
}

void HostExit(int status) {
    ExitProcess(static_cast<UINT>(status));
}

void HostStart(void (*onInterrupt)()) {
    // A missing standard output stays missing: writes to it fail as a closed
    // handle, and no file is ever handed out in its place.
    StandardOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    OutputIsConsole = GetConsoleMode(StandardOutput, &mode) != 0;
    InterruptAction = onInterrupt;
    Interrupted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &MainThread,
                    SYNCHRONIZE, FALSE, 0);
    SetConsoleCtrlHandler(OnControl, TRUE);
}
