#include "file_layer.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int StandardInput = 0;
constexpr int StandardOutput = 1;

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

void (*InterruptAction)() = nullptr;

// While held, an interrupt is only recorded; HostReleaseInterrupt takes it.
volatile std::sig_atomic_t InterruptHeld = 0;
volatile std::sig_atomic_t InterruptPending = 0;

// In-kernel copies made since the interrupt was last held.
int CopiesHeld = 0;

void EndByInterrupt() {
    if (InterruptAction != nullptr) {
        InterruptAction();
    }
    _exit(255);
}

extern "C" void OnInterrupt(int) {
    if (InterruptHeld != 0) {
        InterruptPending = 1;
        return;
    }
    EndByInterrupt();
}

// The file HostOpen opened, by descriptor and identity, which cannot change
// while it stays open. Descriptor -1: none.
struct Identity {
    int Descriptor = -1;
    dev_t Device = 0;
    ino_t Inode = 0;
};
Identity Opened;

bool IsSource(const struct stat& file, FileHandle source) {
    if (!source.Standard && source.Value == Opened.Descriptor) {
        return file.st_dev == Opened.Device && file.st_ino == Opened.Inode;
    }
    struct stat kept;
    return fstat(source.Value, &kept) == 0 && file.st_dev == kept.st_dev &&
           file.st_ino == kept.st_ino;
}

} // namespace

const NameRules HostNameRules = NameRules::Posix;

const char* HostFirstArgument(int argc, char** argv) {
    // The shell has split the arguments; the first is used as it stands.
    return argc > 1 ? argv[1] : nullptr;
}

int HostOpen(const char* name, FileHandle& file) {
    if (name[0] == '\0') {
        file = FileHandle{StandardInput, true};
        return 0;
    }
    int fd;
    do {
        fd = open(name, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return CodeFor(errno);
    }
    // A directory opens here, but it is no archive.
    struct stat status;
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        close(fd);
        return CodeFor(EISDIR);
    }
    Opened = Identity{fd, status.st_dev, status.st_ino};
    file = FileHandle{fd, false};
    return 0;
}

int HostCreate(const char* name, FileHandle source, FileHandle& file) {
    if (name[0] == '\0') {
        file = FileHandle{StandardOutput, true};
        return 0;
    }
    // Names may separate directories with `\`, which is no separator here.
    char path[4096];
    std::size_t length = 0;
    for (; name[length] != '\0'; ++length) {
        if (length + 1 == sizeof path) {
            return CodeFor(ENAMETOOLONG);
        }
        path[length] = name[length] == '\\' ? '/' : name[length];
    }
    path[length] = '\0';
    // A file this open creates is new and empty: it cannot be the source and
    // has nothing to drop. Every other outcome, failures included, takes the
    // general way below.
    const int created = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (created >= 0) {
        file = FileHandle{created, false};
        return 0;
    }
    // Opened without truncating: only once it is known not to be the source
    // may its contents go. A FIFO's open still waits for a reader.
    int fd;
    do {
        fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return CodeFor(errno);
    }
    struct stat opened;
    if (fstat(fd, &opened) != 0) {
        const int code = CodeFor(errno);
        close(fd);
        return code;
    }
    if (IsSource(opened, source)) {
        close(fd);
        return CodeFor(EACCES);
    }
    // Devices and FIFOs have no contents to drop.
    if (S_ISREG(opened.st_mode) && ftruncate(fd, 0) != 0) {
        const int code = CodeFor(errno);
        close(fd);
        return code;
    }
    file = FileHandle{fd, false};
    return 0;
}

int HostSeek(FileHandle file, std::uint32_t position) {
    if (lseek(file.Value, static_cast<off_t>(position), SEEK_SET) < 0) {
        return CodeFor(errno);
    }
    return 0;
}

int HostRead(FileHandle file, void* buffer, std::size_t count) {
    auto* at = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        const ssize_t got = read(file.Value, at, count);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return CodeFor(errno);
        }
        if (got == 0) {
            return ShortRead;
        }
        at += got;
        count -= static_cast<std::size_t>(got);
    }
    return 0;
}

int HostWrite(FileHandle file, const void* buffer, std::size_t count) {
    const auto* at = static_cast<const unsigned char*>(buffer);
    while (count > 0) {
        const ssize_t put = write(file.Value, at, count);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return CodeFor(errno);
        }
        if (put == 0) {
            return ShortWrite;
        }
        at += put;
        count -= static_cast<std::size_t>(put);
    }
    return 0;
}

int HostClose(FileHandle file) {
    if (file.Standard) {
        return 0;
    }
    if (file.Value == Opened.Descriptor) {
        Opened = Identity{};
    }
    // Retrying after EINTR could close a reused descriptor; the file is closed.
    if (close(file.Value) != 0 && errno != EINTR) {
        return CodeFor(errno);
    }
    return 0;
}

#if defined(__linux__)
namespace {
// Set once the kernel turns out to have no copy_file_range at all.
bool NoKernelCopy = false;
} // namespace

bool HostCopySourceLength(FileHandle file, std::uint64_t& length) {
    struct stat status;
    if (NoKernelCopy || fstat(file.Value, &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    length = static_cast<std::uint64_t>(status.st_size);
    return true;
}

std::size_t HostCopyInKernel(FileHandle source, FileHandle target, std::size_t count) {
    // The kernel stops a copy part way for a signal; a held interrupt ends
    // the copy there, any other signal is carried on from.
    // Valgrind keeps signals blocked through system calls it does not expect
    // to wait, such as this copy, and lets them in at one that changes or
    // reads the signal mask. One such call between two copies keeps an
    // interrupt under it from waiting for the whole member.
    if (CopiesHeld++ > 0) {
        sigset_t mask;
        sigprocmask(SIG_BLOCK, nullptr, &mask);
    }
    std::size_t copied = 0;
    while (copied < count && InterruptPending == 0) {
        const ssize_t moved =
            copy_file_range(source.Value, nullptr, target.Value, nullptr, count - copied, 0);
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved <= 0) {
            NoKernelCopy = moved < 0 && errno == ENOSYS;
            break;
        }
        copied += static_cast<std::size_t>(moved);
    }
    return copied;
}
#else
bool HostCopySourceLength(FileHandle, std::uint64_t&) {
    return false;
}

std::size_t HostCopyInKernel(FileHandle, FileHandle, std::size_t) {
    return 0;
}
#endif

int HostTruncate(FileHandle file, std::uint32_t length) {
    int result;
    do {
        result = ftruncate(file.Value, static_cast<off_t>(length));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        return CodeFor(errno);
    }
    return HostSeek(file, length);
}

int HostConsoleWrite(const char* bytes, std::size_t count) {
    return HostWrite(FileHandle{StandardOutput, true}, bytes, count);
}

bool HostConsoleIsDevice() {
    return isatty(StandardOutput) == 1;
}

void HostEndProcess(int status) {
    _exit(status);
}

void HostHoldInterrupt() {
    CopiesHeld = 0;
    InterruptHeld = 1;
}

void HostReleaseInterrupt() {
    InterruptHeld = 0;
    if (InterruptPending != 0) {
        // Held again, so that a further interrupt cannot run the action a
        // second time while this one runs it.
        InterruptHeld = 1;
        EndByInterrupt();
    }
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
