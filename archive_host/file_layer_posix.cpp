#include "file_layer.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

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

// A transfer that ended short without an error of the system.
int Short(int code) {
    LastError = 0;
    LastRefusal = nullptr;
    return code;
}

void (*InterruptAction)() = nullptr;

// The descriptor the main thread is writing to while it is in the system, -1
// when none: seen by the interrupt, which runs on the main thread.
volatile sig_atomic_t Writing = -1;

// How long the interrupt's console text may wait for a reader that has
// stopped reading.
constexpr unsigned GiveUpSeconds = 2;

extern "C" void OnGiveUp(int) {
    _exit(255);
}

extern "C" void OnInterrupt(int) {
    // The console text goes out, unless standard output is what holds the
    // main thread up: a write there would hang as well. The alarm is taken
    // on only here, so an alarm of whoever started the run keeps its own
    // meaning until then, and unblocked, in case that one blocked it.
    if (InterruptAction != nullptr && Writing != StandardOutput) {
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

} // namespace

const NameRules HostNameRules = NameRules::Posix;

const char* HostFirstArgument(int argc, char** argv) {
    // The shell has split the arguments; the first is used as it stands.
    return argc > 1 ? argv[1] : nullptr;
}

int HostOpen(const char* name, HostFile& file) {
    int fd;
    do {
        fd = open(name, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return Failed(errno);
    }
    // A directory opens here, but it is no archive.
    struct stat status;
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        close(fd);
        return CodeFor(EISDIR);
    }
    file = HostFile{fd, false};
    return 0;
}

int HostCreate(const char* name, HostFile source, HostFile& file) {
    if (name[0] == '\0') {
        file = HostFile{StandardOutput, true};
        return 0;
    }
    // Names may separate directories with `\`, which is no separator here.
    char path[4096];
    std::size_t length = 0;
    for (; name[length] != '\0'; ++length) {
        if (length + 1 == sizeof path) {
            return Failed(ENAMETOOLONG);
        }
        path[length] = name[length] == '\\' ? '/' : name[length];
    }
    path[length] = '\0';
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
    int fd;
    do {
        fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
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
        Writing = file.Value;
        const ssize_t put = write(file.Value, at + done, count - done);
        Writing = -1;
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

void HostErrorWrite(const char* bytes, std::size_t count, TextFrom) {
    std::size_t done = 0;
    HostWrite(HostFile{StandardError, true}, bytes, count, done);
}

bool HostConsoleIsTerminal() {
    return isatty(StandardOutput) == 1;
}

void HostExit(int status) {
    _exit(status);
}

void HostStart(void (*onInterrupt)()) {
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
    InterruptAction = onInterrupt;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}
