// Starts a program with a command line taken verbatim from the environment
// (RUN_PROGRAM, RUN_COMMAND_LINE) and ends with its exit status; with
// RUN_NO_OUTPUT set, the program gets no standard output handle at all. A launcher
// such as wine re-quotes the arguments it is given, so quotes inside them
// never reach the program as typed; this gets them there.

#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

bool Variable(const char* name, std::vector<char>& value) {
    DWORD length = GetEnvironmentVariableA(name, nullptr, 0);
    if (length == 0) {
        return false;
    }
    value.assign(length, '\0');
    return GetEnvironmentVariableA(name, value.data(), length) + 1 == length;
}

} // namespace

int main() {
    std::vector<char> program;
    std::vector<char> line;
    if (!Variable("RUN_PROGRAM", program) || !Variable("RUN_COMMAND_LINE", line)) {
        std::fputs("run_command_line: RUN_PROGRAM and RUN_COMMAND_LINE must be set\n", stderr);
        return 125;
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::vector<char> noOutput;
    if (Variable("RUN_NO_OUTPUT", noOutput)) {
        startup.hStdOutput = nullptr;
    }
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        if (handle != nullptr) {
            SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        }
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program.data(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::fprintf(stderr, "run_command_line: cannot start the program (error %lu)\n",
                     GetLastError());
        return 125;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 125;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
