// Starts a program with a command line taken verbatim from the environment
// (RUN_PROGRAM, RUN_COMMAND_LINE) and ends with its exit status. Both are
// taken and handed on in UTF-16, so the line may hold characters that the
// ANSI code page lacks; with
// RUN_NO_OUTPUT set, the program gets no standard output handle at all. A launcher
// such as wine re-quotes the arguments it is given, so quotes inside them
// never reach the program as typed; this gets them there.
//
// With RUN_INPUT set, standard input is that file instead.
//
// With RUN_INTERRUPT set to C or BREAK, Ctrl+C or Ctrl+Break reaches the
// program once a byte (or the end) arrives on this launcher's standard input.
// A program that is still running 60 seconds later, or one that the event
// could not be raised for, is stopped with status 124.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

bool Variable(const wchar_t* name, std::vector<wchar_t>& value) {
    DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
    if (length == 0) {
        return false;
    }
    value.assign(length, L'\0');
    return GetEnvironmentVariableW(name, value.data(), length) + 1 == length;
}

// The launcher outlives the Ctrl+C it raises on the console it shares.
BOOL WINAPI KeepRunning(DWORD) {
    return TRUE;
}

// Ctrl+C goes out as a key press does: on the program's console, which the
// launcher joins for it. Wine raises no Ctrl+Break event, so that one is
// delivered the way the console host itself delivers a key press: a thread
// started in the program at the system's control routine, which calls the
// program's handlers.
bool Raise(DWORD event, const PROCESS_INFORMATION& program) {
    if (event == CTRL_C_EVENT) {
        FreeConsole();
        return AttachConsole(program.dwProcessId) && SetConsoleCtrlHandler(KeepRunning, TRUE) &&
               GenerateConsoleCtrlEvent(event, 0);
    }
    FARPROC routine = GetProcAddress(GetModuleHandleA("kernelbase.dll"), "CtrlRoutine");
    if (routine == nullptr) {
        return false;
    }
    // The system libraries lie at the same address in every process.
    HANDLE thread = CreateRemoteThread(
        program.hProcess, nullptr, 0,
        reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void (*)()>(routine)),
        reinterpret_cast<void*>(static_cast<std::uintptr_t>(event)), 0, nullptr);
    if (thread == nullptr) {
        return false;
    }
    CloseHandle(thread);
    return true;
}

} // namespace

int main() {
    std::vector<wchar_t> program;
    std::vector<wchar_t> line;
    if (!Variable(L"RUN_PROGRAM", program) || !Variable(L"RUN_COMMAND_LINE", line)) {
        std::fputs("run_command_line: RUN_PROGRAM and RUN_COMMAND_LINE must be set\n", stderr);
        return 125;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::vector<wchar_t> noOutput;
    if (Variable(L"RUN_NO_OUTPUT", noOutput)) {
        startup.hStdOutput = nullptr;
    }
    // With RUN_INPUT set, the program reads that file as its standard input,
    // and the cue below still comes on this launcher's own.
    std::vector<wchar_t> input;
    if (Variable(L"RUN_INPUT", input)) {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        startup.hStdInput = CreateFileW(input.data(), GENERIC_READ, FILE_SHARE_READ, &inherited,
                                        OPEN_EXISTING, 0, nullptr);
    }
    std::vector<wchar_t> interrupt;
    const bool interrupting = Variable(L"RUN_INTERRUPT", interrupt);
    DWORD event = CTRL_C_EVENT;
    if (interrupting) {
        if (std::wcscmp(interrupt.data(), L"BREAK") == 0) {
            event = CTRL_BREAK_EVENT;
        } else if (std::wcscmp(interrupt.data(), L"C") != 0) {
            std::fputs("run_command_line: RUN_INTERRUPT must be C or BREAK\n", stderr);
            return 125;
        }
    }
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        if (handle != nullptr) {
            SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        }
    }
    PROCESS_INFORMATION process{};
    // A console of its own without a window, so that Ctrl+C has a console to
    // travel on even when the launcher was started from a pipe.
    const DWORD flags = interrupting ? CREATE_NO_WINDOW : 0;
    if (!CreateProcessW(program.data(), line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                        nullptr, &startup, &process)) {
        std::fprintf(stderr, "run_command_line: cannot start the program (error %lu)\n",
                     GetLastError());
        return 125;
    }
    DWORD limit = INFINITE;
    if (interrupting) {
        char go = 0;
        DWORD got = 0;
        ReadFile(GetStdHandle(STD_INPUT_HANDLE), &go, 1, &got, nullptr);
        limit = 60000;
        if (!Raise(event, process)) {
            std::fprintf(stderr, "run_command_line: the event was not raised (error %lu)\n",
                         GetLastError());
            limit = 0;
        }
    }
    if (WaitForSingleObject(process.hProcess, limit) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 124);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD status = 125;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
