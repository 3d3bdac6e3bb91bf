// The packer's host layer over POSIX files and signals.

#include "packer_host.h"

#include "code_page_key.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int StandardInput = 0;
constexpr int StandardOutput = 1;
constexpr int StandardError = 2;

int LastError = 0;
const char* LastRefusal = nullptr;

bool Failed(int error = errno) {
    LastError = error;
    LastRefusal = nullptr;
    return false;
}

bool Refused(const char* why) {
    LastError = 0;
    LastRefusal = why;
    return false;
}

// The archive being written, for the signal handler: the path is set before
// the file exists and Writing only while it does, both with the signals
// held, so the handler never removes a file that is not ours.
std::string TempPath;
int TempFile = -1;
volatile std::sig_atomic_t Writing = 0;

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void OnEndingSignal(int number) {
    if (Writing != 0) {
        unlink(TempPath.c_str());
    }
    // Ended by the signal, as the shell expects of an interrupted program.
    signal(number, SIG_DFL);
    raise(number);
}

// Holds the ending signals while the state above changes.
struct Held {
    sigset_t Previous;
};

Held HoldSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int number : EndingSignals) {
        sigaddset(&set, number);
    }
    Held held{};
    sigprocmask(SIG_BLOCK, &set, &held.Previous);
    return held;
}

void Release(const Held& held) {
    sigprocmask(SIG_SETMASK, &held.Previous, nullptr);
}

// `\` separates folders in a member's name, as `/` does.
std::string PathOf(const char* name) {
    std::string path = name;
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

bool WriteAll(int fd, const void* bytes, std::size_t count) {
    const auto* at = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        const ssize_t put = write(fd, at, count);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failed();
        }
        if (put == 0) {
            return Failed(ENOSPC);
        }
        at += put;
        count -= static_cast<std::size_t>(put);
    }
    return true;
}

// Moves the temporary file to path unless path exists: atomically where the
// system can, else by a hard link, else by a test just before the rename.
bool MoveNoReplace(const char* path, bool& exists) {
#if defined(RENAME_NOREPLACE)
    if (renameat2(AT_FDCWD, TempPath.c_str(), AT_FDCWD, path, RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        exists = errno == EEXIST;
        return Failed();
    }
#endif
    if (link(TempPath.c_str(), path) == 0) {
        unlink(TempPath.c_str());
        return true;
    }
    if (errno == EEXIST) {
        exists = true;
        return Failed();
    }
    struct stat status;
    if (lstat(path, &status) == 0) {
        exists = true;
        return Failed(EEXIST);
    }
    return rename(TempPath.c_str(), path) == 0 || Failed();
}

} // namespace

void HostStart() {
    // A closed standard handle would be handed to a member or the archive;
    // hold each such number with /dev/null instead.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int held = open("/dev/null", O_RDONLY);
            if (held >= 0 && held != fd) {
                dup2(held, fd);
                close(held);
            }
        }
    }
    // A reader that went away, or a file-size limit met, must show as a
    // failed write that removes the archive being written.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : EndingSignals) {
        sigaddset(&action.sa_mask, number);
    }
    for (const int number : EndingSignals) {
        struct sigaction old {};
        // A signal ignored by whoever started the program (nohup, a job in
        // the background of a script) stays ignored.
        if (sigaction(number, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
            sigaction(number, &action, nullptr);
        }
    }
}

bool HostArguments(int argc, char** argv, std::string& first, int& count) {
    count = argc > 0 ? argc - 1 : 0;
    first = count > 0 ? argv[1] : "";
    return true;
}

bool HostInputIsTerminal() {
    return isatty(StandardInput) == 1;
}

bool HostReadInput(std::string& list) {
    // A list from a file is held once, not in a string grown by doubling.
    struct stat status;
    if (fstat(StandardInput, &status) == 0 && S_ISREG(status.st_mode)) {
        list.reserve(static_cast<std::size_t>(status.st_size) + 1);
    }
    char piece[65536];
    for (;;) {
        const ssize_t got = read(StandardInput, piece, sizeof piece);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failed();
        }
        if (got == 0) {
            return true;
        }
        list.append(piece, static_cast<std::size_t>(got));
    }
}

const char* HostNameFromUtf8(const std::string& text, std::string& name) {
    name = text;
    return nullptr;
}

std::size_t HostNameFoldings() {
    return CodePageCount;
}

unsigned HostFoldingCodePage(std::size_t folding) {
    return CodePageFoldings[folding].CodePage;
}

std::u16string HostNameKey(std::size_t folding, std::string_view name) {
    return CodePageKey(CodePageFoldings[folding], name);
}

bool HostMemberSize(const char* name, std::uint64_t& size) {
    struct stat status;
    if (stat(PathOf(name).c_str(), &status) != 0) {
        return Failed();
    }
    if (!S_ISREG(status.st_mode)) {
        return Refused("not a regular file");
    }
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

bool HostOpenMember(const char* name, HostHandle& file) {
    int fd;
    do {
        fd = open(PathOf(name).c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return Failed();
    }
    file = HostHandle{fd};
    return true;
}

bool HostRead(HostHandle file, void* buffer, std::size_t count, std::size_t& got) {
    got = 0;
    while (got < count) {
        const ssize_t part = read(static_cast<int>(file.Value),
                                  static_cast<unsigned char*>(buffer) + got, count - got);
        if (part < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failed();
        }
        if (part == 0) {
            break;
        }
        got += static_cast<std::size_t>(part);
    }
    return true;
}

void HostClose(HostHandle file) {
    close(static_cast<int>(file.Value));
}

bool HostExists(const char* path) {
    struct stat status;
    return lstat(path, &status) == 0;
}

bool HostCreateArchive(const char* path) {
    // Another run may pick the same name at the same moment; the exclusive
    // create tells, and the next name is tried.
    unsigned value = static_cast<unsigned>(getpid()) * 2654435761u;
    for (int attempt = 0; attempt < 100; ++attempt, value = value * 1103515245u + 12345u) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".tmp%06x", value & 0xFFFFFFu);
        const Held held = HoldSignals();
        TempPath = std::string(path) + suffix;
        const int fd = open(TempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const int error = errno;
        if (fd >= 0) {
            TempFile = fd;
            Writing = 1;
        }
        Release(held);
        if (fd >= 0) {
            return true;
        }
        if (error != EEXIST) {
            return Failed(error);
        }
    }
    return Failed(EEXIST);
}

bool HostWriteArchive(const void* bytes, std::size_t count) {
    return WriteAll(TempFile, bytes, count);
}

namespace {

// Flushes the file to the medium. A file system that cannot sync says
// EINVAL; there the data goes out as it will.
bool Synced(int fd) {
    int result;
    do {
        result = fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0 || errno == EINVAL;
}

// Syncs the folder that holds path, so that the new name survives a crash
// too. The archive is whole and in place by then; a folder that cannot be
// opened or synced (EINVAL) is left to the system.
bool SyncedFolder(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const std::string folder = slash == nullptr ? "."
                               : slash == path  ? "/"
                                                : std::string(path, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return true;
    }
    const bool synced = Synced(fd);
    const int error = errno;
    close(fd);
    errno = error;
    return synced;
}

} // namespace

bool HostFinish(const char* path, bool& exists) {
    exists = false;
    const int fd = TempFile;
    TempFile = -1;
    // On the medium before it takes the name: after a crash the name holds
    // the whole archive or nothing, never a file of the right size that is
    // partly zeros.
    if (!Synced(fd)) {
        const int error = errno;
        close(fd);
        return Failed(error);
    }
    if (close(fd) != 0 && errno != EINTR) {
        return Failed();
    }
    const Held held = HoldSignals();
    const bool moved = MoveNoReplace(path, exists);
    if (!moved) {
        unlink(TempPath.c_str());
    }
    Writing = 0;
    Release(held);
    if (moved && !SyncedFolder(path)) {
        // The name may not survive a crash, so the run has failed: the
        // archive goes, as after any other failed write.
        const int error = errno;
        unlink(path);
        return Failed(error);
    }
    return moved;
}

void HostDiscard() {
    const Held held = HoldSignals();
    if (TempFile >= 0) {
        close(TempFile);
        TempFile = -1;
    }
    if (Writing != 0) {
        unlink(TempPath.c_str());
        Writing = 0;
    }
    Release(held);
}

const char* HostFailureText() {
    if (LastRefusal != nullptr) {
        return LastRefusal;
    }
    return std::strerror(LastError);
}

int HostConsoleWrite(const char* bytes, std::size_t count) {
    return WriteAll(StandardOutput, bytes, count) ? 0 : 1;
}

bool HostConsoleIsTerminal() {
    return isatty(StandardOutput) == 1;
}

void HostErrorWrite(const char* bytes, std::size_t count, bool) {
    const int saved = LastError;
    WriteAll(StandardError, bytes, count);
    LastError = saved;
}

void HostExit(int status) {
    _exit(status);
}
