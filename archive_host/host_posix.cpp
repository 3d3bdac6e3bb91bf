// The archive programs' host layer over POSIX files and signals.

#include "host.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace archive_host {

namespace {

constexpr int StandardInput = 0;
constexpr int StandardOutput = 1;
constexpr int StandardError = 2;

// The failure codes the report shows, for the host's error numbers.
int CodeFor(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
        return 5;
    case EBADF:
        return 6;
    case ENOSPC:
#if defined(EDQUOT)
    case EDQUOT:
#endif
        return ShortWrite;
    case EROFS:
        return 150;
    default:
        return 162;
    }
}

// The error of the last failure, for HostFailureText; 0 when it had none.
int LastError = 0;
// The host's own reason for the last failure, when it refused.
const char* LastRefusal = nullptr;

int Failed(int error) {
    LastError = error;
    LastRefusal = nullptr;
    return CodeFor(error);
}

// The same for the calls that tell success as a bool.
bool Fails(int error = errno) {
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

// A member's name as a path: `\` separates folders too, and is no separator
// here. False when it does not fit.
bool MemberPath(const char* name, char (&path)[4096]) {
    std::size_t length = 0;
    for (; name[length] != '\0'; ++length) {
        if (length + 1 == sizeof path) {
            return false;
        }
        path[length] = name[length] == '\\' ? '/' : name[length];
    }
    path[length] = '\0';
    return true;
}

int OpenRetrying(const char* path, int flags) {
    int fd;
    do {
        fd = open(path, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// --- The extractor's ending: a keyboard interrupt

void (*InterruptAction)() = nullptr;

// The descriptor the main thread is writing to while it is in the system, -1
// when none: seen by the interrupt, which runs on the main thread.
volatile sig_atomic_t WritingTo = -1;

// How long the interrupt's console text may wait for a reader that has
// stopped reading.
constexpr unsigned GiveUpSeconds = 2;

extern "C" void OnGiveUp(int) {
    _exit(255);
}

extern "C" void OnInterruptSignal(int) {
    // The console text goes out, unless standard output is what holds the
    // main thread up: a write there would hang as well. The alarm is taken
    // on only here, so an alarm of whoever started the run keeps its own
    // meaning until then, and unblocked, in case that one blocked it.
    if (InterruptAction != nullptr && WritingTo != StandardOutput) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = OnGiveUp;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, nullptr);
        sigset_t alarmOnly;
        sigemptyset(&alarmOnly);
        sigaddset(&alarmOnly, SIGALRM);
        sigprocmask(SIG_UNBLOCK, &alarmOnly, nullptr);
        alarm(GiveUpSeconds);
        InterruptAction();
    }
    _exit(255);
}

// --- arcpack's ending: the archive being written goes

// The archive being written, for the signal handler: the path is set before
// the file exists and ArchiveExists only while it does, both with the
// signals held, so the handler never removes a file that is not ours.
std::string TempPath;
int TempFile = -1;
volatile std::sig_atomic_t ArchiveExists = 0;

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void OnEndingSignal(int number) {
    if (ArchiveExists != 0) {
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

void CatchEndingSignals() {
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

} // namespace

void HostStart(Ending ending, void (*onInterrupt)()) {
    // A closed standard handle would be handed to the archive or a member
    // file, and console text would land in it. Hold each such number with a
    // read-only descriptor instead, so writes to it fail as a closed handle.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int held = open("/dev/null", O_RDONLY);
            if (held >= 0 && held != fd) {
                dup2(held, fd);
                close(held);
            }
        }
    }
    // A reader that went away must show as a failed write with its code,
    // not end the process by signal.
    signal(SIGPIPE, SIG_IGN);
    if (ending == Ending::RemoveArchive) {
        // So must a file-size limit met: the archive being written goes.
        signal(SIGXFSZ, SIG_IGN);
        CatchEndingSignals();
        return;
    }
    InterruptAction = onInterrupt;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnInterruptSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

bool HostArguments(int argc, char** argv, SplitRule, int& count, const char*& first) {
    // The shell has split the arguments; they are used as they stand.
    count = argc > 0 ? argc - 1 : 0;
    first = count > 0 ? argv[1] : nullptr;
    return true;
}

bool HostArgumentList(int argc, char** argv, SplitRule, std::vector<std::string>& arguments) {
    arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    return true;
}

void HostExit(int status) {
    _exit(status);
}

const char* HostFailureText() {
    if (LastRefusal != nullptr) {
        return LastRefusal;
    }
    return LastError != 0 ? std::strerror(LastError) : nullptr;
}

int HostConsoleWrite(const char* bytes, std::size_t count) {
    std::size_t done = 0;
    return HostWrite(HostFile{StandardOutput, true}, bytes, count, done);
}

bool HostConsoleIsTerminal() {
    return isatty(StandardOutput) == 1;
}

void HostErrorWrite(const char* bytes, std::size_t count, TextFrom) {
    const int error = LastError;
    const char* refusal = LastRefusal;
    std::size_t done = 0;
    HostWrite(HostFile{StandardError, true}, bytes, count, done);
    LastError = error;
    LastRefusal = refusal;
}

bool HostInputIsTerminal() {
    return isatty(StandardInput) == 1;
}

bool HostReadInput(std::string& text) {
    // A list from a file is held once, not in a string grown by doubling.
    struct stat status;
    if (fstat(StandardInput, &status) == 0 && S_ISREG(status.st_mode)) {
        text.reserve(text.size() + static_cast<std::size_t>(status.st_size) + 1);
    }
    char piece[65536];
    for (;;) {
        std::size_t got = 0;
        const int code = HostRead(HostFile{StandardInput, true}, piece, sizeof piece, got);
        text.append(piece, got);
        if (code != 0) {
            return code == ShortRead;
        }
    }
}

const archive::NameRules HostNameRules = archive::NameRules::Posix;

int HostOpen(const char* name, ReadAs as, HostFile& file) {
    char path[4096];
    if (as == ReadAs::Member && !MemberPath(name, path)) {
        return Failed(ENAMETOOLONG);
    }
    const int fd = OpenRetrying(as == ReadAs::Member ? path : name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Failed(errno);
    }
    // A directory opens here, but it is no archive.
    struct stat status;
    if (as == ReadAs::Archive && (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode))) {
        close(fd);
        return Failed(EISDIR);
    }
    file = HostFile{fd, false};
    return 0;
}

int HostCreate(const char* name, HostFile source, HostFile& file) {
    if (name[0] == '\0') {
        file = HostFile{StandardOutput, true};
        return 0;
    }
    char path[4096];
    if (!MemberPath(name, path)) {
        return Failed(ENAMETOOLONG);
    }
    // A file this open creates is new and empty: it cannot be the source and
    // has nothing to drop. Every other outcome, failures included, takes the
    // general way below.
    const int created = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (created >= 0) {
        file = HostFile{created, false};
        return 0;
    }
    // Opened without truncating: only once it is known not to be the source
    // may its contents go. A FIFO's open still waits for a reader.
    const int fd = OpenRetrying(path, O_WRONLY | O_CREAT | O_CLOEXEC);
    if (fd < 0) {
        return Failed(errno);
    }
    struct stat opened;
    if (fstat(fd, &opened) != 0) {
        const int code = Failed(errno);
        close(fd);
        return code;
    }
    struct stat kept;
    if (fstat(source.Value, &kept) == 0 && opened.st_dev == kept.st_dev &&
        opened.st_ino == kept.st_ino) {
        close(fd);
        const int code = Failed(EACCES);
        LastRefusal = "is the archive itself";
        return code;
    }
    // Devices and FIFOs have no contents to drop.
    if (S_ISREG(opened.st_mode) && ftruncate(fd, 0) != 0) {
        const int code = Failed(errno);
        close(fd);
        return code;
    }
    file = HostFile{fd, false};
    return 0;
}

int HostSeek(HostFile file, std::uint32_t position) {
    if (lseek(file.Value, static_cast<off_t>(position), SEEK_SET) < 0) {
        return Failed(errno);
    }
    return 0;
}

int HostRead(HostFile file, void* buffer, std::size_t count, std::size_t& done) {
    auto* at = static_cast<unsigned char*>(buffer);
    done = 0;
    while (done < count) {
        const ssize_t got = read(file.Value, at + done, count - done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failed(errno);
        }
        if (got == 0) {
            return Short(ShortRead);
        }
        done += static_cast<std::size_t>(got);
    }
    return 0;
}

int HostWrite(HostFile file, const void* buffer, std::size_t count, std::size_t& done) {
    const auto* at = static_cast<const unsigned char*>(buffer);
    done = 0;
    while (done < count) {
        WritingTo = file.Value;
        const ssize_t put = write(file.Value, at + done, count - done);
        WritingTo = -1;
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failed(errno);
        }
        if (put == 0) {
            return Short(ShortWrite);
        }
        done += static_cast<std::size_t>(put);
    }
    return 0;
}

int HostClose(HostFile file) {
    if (file.Standard) {
        return 0;
    }
    // Retrying after EINTR could close a reused descriptor; the file is closed.
    if (close(file.Value) != 0 && errno != EINTR) {
        return Failed(errno);
    }
    return 0;
}

bool HostFileSize(HostFile file, std::uint64_t& size) {
    struct stat status;
    if (fstat(file.Value, &status) != 0) {
        return Fails();
    }
    if (!S_ISREG(status.st_mode)) {
        return Refused("not a regular file");
    }
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

bool HostMemberSize(const char* name, std::uint64_t& size) {
    char path[4096];
    if (!MemberPath(name, path)) {
        return Fails(ENAMETOOLONG);
    }
    struct stat status;
    if (stat(path, &status) != 0) {
        return Fails();
    }
    if (!S_ISREG(status.st_mode)) {
        return Refused("not a regular file");
    }
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

bool HostExists(const char* path) {
    struct stat status;
    return lstat(path, &status) == 0;
}

namespace {

// Moves the temporary file to path unless path exists: atomically where the
// system can, else by a hard link, which fails on an existing name too. A
// file system with neither refuses: a test before a plain rename could race
// with another program making the name.
bool MoveNoReplace(const char* path, bool& exists) {
#if defined(RENAME_NOREPLACE)
    if (renameat2(AT_FDCWD, TempPath.c_str(), AT_FDCWD, path, RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        exists = errno == EEXIST;
        return Fails();
    }
#endif
    if (link(TempPath.c_str(), path) == 0) {
        unlink(TempPath.c_str());
        return true;
    }
    exists = errno == EEXIST;
    return Fails();
}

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
            ArchiveExists = 1;
        }
        Release(held);
        if (fd >= 0) {
            return true;
        }
        if (error != EEXIST) {
            return Fails(error);
        }
    }
    return Fails(EEXIST);
}

bool HostWriteArchive(const void* bytes, std::size_t count) {
    std::size_t done = 0;
    const int code = HostWrite(HostFile{TempFile, false}, bytes, count, done);
    // A medium that took nothing is full, in the system's words too.
    if (code == ShortWrite && LastError == 0) {
        Failed(ENOSPC);
    }
    return code == 0;
}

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
        return Fails(error);
    }
    if (close(fd) != 0 && errno != EINTR) {
        return Fails();
    }
    const Held held = HoldSignals();
    const bool moved = MoveNoReplace(path, exists);
    if (!moved) {
        unlink(TempPath.c_str());
    }
    ArchiveExists = 0;
    Release(held);
    if (moved && !SyncedFolder(path)) {
        // The name may not survive a crash, so the run has failed: the
        // archive goes, as after any other failed write.
        const int error = errno;
        unlink(path);
        return Fails(error);
    }
    return moved;
}

void HostDiscard() {
    const Held held = HoldSignals();
    if (TempFile >= 0) {
        close(TempFile);
        TempFile = -1;
    }
    if (ArchiveExists != 0) {
        unlink(TempPath.c_str());
        ArchiveExists = 0;
    }
    Release(held);
}

const char* HostNameFromUtf8(const std::string& text, std::string& name) {
    name = text;
    return nullptr;
}

} // namespace archive_host
