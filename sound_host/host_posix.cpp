// The host layer for POSIX systems.

#include "host.h"

#include "fatal.h"
#include "mask.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#include <pthread.h>
#endif
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

namespace sound_host {

namespace {

int LastError = 0;
const char* ProgramName = "tambrix";

bool Failed() {
    LastError = errno;
    return false;
}

int Descriptor(HostFile file) {
    return static_cast<int>(file.Id);
}

// Linux moves at most this much in one read or write call.
constexpr std::uint64_t MaxTransfer = 0x7ffff000;

// Buffers below this size come from the ordinary allocator, which hands the
// same memory to the next file of a batch, so its pages fault in once; above
// it a fresh mapping backed by huge pages pays.
constexpr std::uint64_t FreshMappingBytes = 2u << 20;

#if defined(__linux__)
// The size of a transparent huge page as the kernel reports it; 2 MiB, that
// of x86-64 and of most aarch64 kernels, where it does not say.
std::size_t HugePageBytes() {
    static const std::size_t bytes = [] {
        std::size_t size = 2u << 20;
        int fd = open("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            char text[32];
            ssize_t n = read(fd, text, sizeof text - 1);
            close(fd);
            if (n > 0) {
                text[n] = 0;
                char* end = nullptr;
                unsigned long long value = std::strtoull(text, &end, 10);
                // A power of two that a mapping can be aligned to.
                if (end != text && value >= 4096 && value <= (1ull << 30) &&
                    (value & (value - 1)) == 0) {
                    size = static_cast<std::size_t>(value);
                }
            }
        }
        return size;
    }();
    return bytes;
}
#endif

} // namespace

const HostSearchRules HostSearch = {PosixPrefixEnds, false, false};

const ShellQuoting HostShell = ShellQuoting::Posix;

std::vector<std::string> HostArguments(int argc, char** argv) {
    // The shell has split the arguments already.
    return argc < 2 ? std::vector<std::string>() : std::vector<std::string>(argv + 1, argv + argc);
}

bool HostStartListing(HostListing& listing, const std::string& directory) {
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) {
        // No room for the listing is no "No matches".
        if (errno == ENOMEM) {
            FailRun(FailureKind::OutOfMemory, 0);
        }
        return Failed();
    }
    listing.State = dir;
    return true;
}

bool HostNextEntry(HostListing& listing, std::string& name) {
    auto* dir = static_cast<DIR*>(listing.State);
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        struct stat info;
        // Follows links, so a link to a directory is left out and a dangling
        // link counts as a file.
        if (fstatat(dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode)) {
            continue;
        }
        name = entry->d_name;
        return true;
    }
    return false;
}

void HostEndListing(HostListing& listing) {
    closedir(static_cast<DIR*>(listing.State));
    listing.State = nullptr;
}

namespace {

// Opens without waiting: a FIFO with nobody at the other end must not stall
// the batch (an input then reads as empty, an output fails). Later reads and
// writes block as usual.
bool OpenWithoutWaiting(HostFile& file, const std::string& path, int flags) {
    int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        return Failed();
    }
    int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
        Failed();
        close(fd);
        return false;
    }
    file.Id = fd;
    return true;
}

} // namespace

bool HostOpenRead(HostFile& file, const std::string& path) {
    return OpenWithoutWaiting(file, path, O_RDONLY);
}

bool HostRead(HostFile file, void* buffer, std::uint64_t count, std::uint64_t& got) {
    got = 0;
    auto* bytes = static_cast<char*>(buffer);
    while (got < count) {
        std::uint64_t part = count - got < MaxTransfer ? count - got : MaxTransfer;
        ssize_t n = read(Descriptor(file), bytes + got, static_cast<std::size_t>(part));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failed();
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool HostFileLength(HostFile file, std::int64_t& length) {
    struct stat info;
    if (fstat(Descriptor(file), &info) != 0) {
        return Failed();
    }
    length = static_cast<std::int64_t>(info.st_size);
    return true;
}

bool HostCreate(HostFile& file, const std::string& path, HostFile source) {
    // Opened without truncating: only once it is known not to be the source
    // may its contents go.
    if (!OpenWithoutWaiting(file, path, O_WRONLY | O_CREAT)) {
        return false;
    }
    struct stat opened;
    struct stat kept;
    if (fstat(Descriptor(file), &opened) != 0) {
        Failed();
    } else if (fstat(Descriptor(source), &kept) == 0 && opened.st_dev == kept.st_dev &&
               opened.st_ino == kept.st_ino) {
        LastError = EPERM;
    } else if (S_ISREG(opened.st_mode) && opened.st_size > 0 &&
               ftruncate(Descriptor(file), 0) != 0) {
        Failed();
    } else {
        // Devices and FIFOs have no contents to drop. Nor has an empty file,
        // and truncating one anyway would make some file systems (ext4) write
        // the whole output back at its close, as for a replaced file.
        return true;
    }
    close(Descriptor(file));
    return false;
}

namespace {

// Writes all of the pieces, resuming where the system left off. A write that
// an interrupt stopped before it moved a byte is made again; one that moves
// nothing without an error fails with EIO, so that no stale errno can make
// the loop spin. False, with errno set, when a write fails.
bool WriteAll(int fd, iovec* next, std::size_t used) {
    while (used > 0) {
        ssize_t n = writev(fd, next, static_cast<int>(used));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        auto written = static_cast<std::size_t>(n);
        while (used > 0 && written >= next->iov_len) {
            written -= next->iov_len;
            ++next;
            --used;
        }
        if (used > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + written;
            next->iov_len -= written;
        }
    }
    return true;
}

bool WriteAll(int fd, const void* data, std::size_t bytes) {
    iovec piece{const_cast<void*>(data), bytes};
    return WriteAll(fd, &piece, bytes > 0 ? 1 : 0);
}

} // namespace

bool HostWrite(HostFile file, const HostBytes* pieces, std::size_t count) {
    // One gathered write; WriteAll only resumes what the system left over.
    constexpr std::size_t MaxPieces = 8;
    if (count > MaxPieces) {
        errno = EINVAL;
        return Failed();
    }
    iovec vector[MaxPieces];
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (pieces[i].Bytes > 0) {
            vector[used].iov_base = const_cast<void*>(pieces[i].Data);
            vector[used].iov_len = static_cast<std::size_t>(pieces[i].Bytes);
            ++used;
        }
    }
    return WriteAll(Descriptor(file), vector, used) || Failed();
}

bool HostClose(HostFile file) {
    if (close(Descriptor(file)) != 0) {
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
        errno = ENOMEM;
        return Failed();
    }
    auto size = static_cast<std::size_t>(bytes);
    if (bytes < FreshMappingBytes) {
        void* data = std::malloc(size);
        if (data == nullptr) {
            errno = ENOMEM;
            return Failed();
        }
        buffer.Data = data;
        buffer.Bytes = bytes;
        return true;
    }
#if defined(__linux__)
    // Aligning the mapping to huge pages lets the kernel back it with them,
    // which cuts the page faults of filling a large buffer by the ratio of
    // the page sizes (512 on x86-64). A buffer smaller than one huge page
    // could not be backed by it whole, so it is mapped plainly.
    const std::size_t hugePage = HugePageBytes();
    if (size >= hugePage) {
        std::size_t span = size + hugePage;
        void* raw =
            mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) {
            return Failed();
        }
        auto start = reinterpret_cast<std::uintptr_t>(raw);
        std::uintptr_t aligned = (start + hugePage - 1) & ~(std::uintptr_t{hugePage} - 1);
        std::size_t head = aligned - start;
        std::size_t pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        std::size_t mapped = (size + pageSize - 1) / pageSize * pageSize;
        if (head > 0) {
            munmap(raw, head);
        }
        if (span - head > mapped) {
            munmap(reinterpret_cast<void*>(aligned + mapped), span - head - mapped);
        }
        madvise(reinterpret_cast<void*>(aligned), mapped, MADV_HUGEPAGE);
        buffer.Data = reinterpret_cast<void*>(aligned);
        buffer.Bytes = bytes;
        return true;
    }
#endif
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) {
        return Failed();
    }
    buffer.Data = data;
    buffer.Bytes = bytes;
    return true;
}

void HostRelease(HostBuffer& buffer) {
    if (buffer.Bytes >= FreshMappingBytes) {
        munmap(buffer.Data, static_cast<std::size_t>(buffer.Bytes));
    } else {
        std::free(buffer.Data);
    }
    buffer = HostBuffer{};
}

bool HostConsoleWrite(const char* text, std::size_t bytes) {
    return WriteAll(STDOUT_FILENO, text, bytes) || Failed();
}

bool HostConsoleIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

bool HostErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

std::uint64_t HostMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

bool HostEnvironment(const char* name, std::string& value) {
    const char* found = std::getenv(name);
    if (found == nullptr) {
        return false;
    }
    value = found;
    return true;
}

int HostLastError() {
    return LastError;
}

namespace {

// strerror_r comes in two forms: the XSI one fills the buffer and returns 0,
// the GNU one returns the text, in the buffer or elsewhere.
[[maybe_unused]] const char* ErrorTextOf(int result, const char* buffer) {
    return result == 0 ? buffer : nullptr;
}

[[maybe_unused]] const char* ErrorTextOf(const char* result, const char*) {
    return result;
}

void CopyText(const char* from, char* to, std::size_t room) {
    std::size_t length = std::strlen(from);
    if (length >= room) {
        length = room - 1;
    }
    std::memmove(to, from, length);
    to[length] = '\0';
}

} // namespace

void HostErrorText(int code, char* text, std::size_t room) {
    if (room == 0) {
        return;
    }
    text[0] = '\0';
    const char* found = ErrorTextOf(strerror_r(code, text, room), text);
    CopyText(found != nullptr && found[0] != '\0' ? found : "unknown error", text, room);
}

void HostStart(const char* name) {
    ProgramName = name;
    // A console reader that went away must give a failed write and the
    // report, not end the process by signal.
    signal(SIGPIPE, SIG_IGN);
#if defined(__GLIBC__)
    // Every buffer below the mapping size from the heap, and the heap kept
    // when they are freed, so that the next file reuses the same pages.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(FreshMappingBytes));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * FreshMappingBytes));
#endif
}

void HostProgramFile(char* path, std::size_t room) {
    if (room == 0) {
        return;
    }
    ssize_t n = readlink("/proc/self/exe", path, room - 1);
    if (n > 0) {
        path[n] = '\0';
        return;
    }
    CopyText(ProgramName, path, room);
}

void HostErrorWrite(const char* text, std::size_t bytes) {
    // The last thing the run does: a failure here has nowhere to be told.
    (void)WriteAll(STDERR_FILENO, text, bytes);
}

void HostExit(int status) {
    std::exit(status);
}

namespace {

// The temporary file an interrupt removes. Changed only while the signals
// are held, so the handler never sees it half made.
std::string TemporaryPath;
volatile std::sig_atomic_t TemporaryOpen = 0;
constexpr int InterruptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Holds nest: the steps of a host call may sit inside the caller's.
int HoldDepth = 0;
// What the interrupt writes to standard error; changed while the signals
// are held, as the temporary file's path is.
char InterruptText[64];
volatile std::sig_atomic_t InterruptBytes = 0;

extern "C" void OnSoundInterrupt(int signal) {
    if (TemporaryOpen != 0) {
        unlink(TemporaryPath.c_str());
    }
    if (InterruptBytes > 0 &&
        write(STDERR_FILENO, InterruptText, static_cast<std::size_t>(InterruptBytes)) < 0) {
        // Nothing more to do for a terminal that is gone.
    }
    // Ends the process by the signal, as if it had not been caught.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void SetInterruptSignals(int how) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : InterruptSignals) {
        sigaddset(&set, signal);
    }
    sigprocmask(how, &set, nullptr);
}

// Installed with the first temporary file or interrupt text, so that a
// program that has neither ends by the signals as it always did.
void CatchInterrupts() {
    static bool caught = false;
    if (caught) {
        return;
    }
    caught = true;
    struct sigaction action {};
    action.sa_handler = OnSoundInterrupt;
    sigemptyset(&action.sa_mask);
    for (int signal : InterruptSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    for (int signal : InterruptSignals) {
        struct sigaction old {};
        // A signal ignored by whoever started the program stays ignored.
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
            sigaction(signal, &action, nullptr);
        }
    }
}

} // namespace

void HostHoldInterrupt() {
    if (HoldDepth++ == 0) {
        SetInterruptSignals(SIG_BLOCK);
    }
}

void HostAllowInterrupt() {
    if (--HoldDepth == 0) {
        SetInterruptSignals(SIG_UNBLOCK);
    }
}

void HostSetInterruptText(const char* text, std::size_t bytes) {
    if (bytes > sizeof InterruptText) {
        bytes = sizeof InterruptText;
    }
    HostHoldInterrupt();
    if (bytes > 0) {
        CatchInterrupts();
        std::memcpy(InterruptText, text, bytes);
    }
    InterruptBytes = static_cast<std::sig_atomic_t>(bytes);
    HostAllowInterrupt();
}

namespace {

struct PairTask {
    void (*Task)(void*);
    void* Argument;
};

extern "C" void* RunPairTask(void* argument) {
    const PairTask& pair = *static_cast<PairTask*>(argument);
    pair.Task(pair.Argument);
    return nullptr;
}

} // namespace

void HostRunPair(void (*task)(void*), void* first, void* second) {
    PairTask pair{task, first};
    pthread_t thread{};
    bool started = false;
    if (sysconf(_SC_NPROCESSORS_ONLN) > 1) {
        // The new thread starts with the interrupts blocked, so that they
        // reach this one, whose holds keep the renames whole.
        sigset_t interrupts;
        sigset_t old;
        sigemptyset(&interrupts);
        for (int signal : InterruptSignals) {
            sigaddset(&interrupts, signal);
        }
        pthread_sigmask(SIG_BLOCK, &interrupts, &old);
        started = pthread_create(&thread, nullptr, &RunPairTask, &pair) == 0;
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    if (!started) {
        task(first);
    }
    task(second);
    if (started) {
        pthread_join(thread, nullptr);
    }
}

bool HostCreateTemporary(HostFile& file, const std::string& path) {
    HostHoldInterrupt();
    CatchInterrupts();
    // O_EXCL: never through a link, never over anything.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    bool created = fd >= 0 || Failed();
    if (created) {
        file.Id = fd;
        TemporaryPath = path;
        TemporaryOpen = 1;
    }
    HostAllowInterrupt();
    return created;
}

std::uint64_t HostRunNumber() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::uint64_t nanoseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
                                      static_cast<std::uint64_t>(now.tv_nsec);
    return (std::uint64_t{static_cast<std::uint32_t>(getpid())} << 32) ^ nanoseconds;
}

bool HostFinishTemporary(HostFile file) {
    // Flushed before it takes a name: a file system may otherwise put the
    // rename on the medium before the data, and a power cut leave an empty
    // file under a name that held a whole one.
    int synced = 0;
    while ((synced = fsync(Descriptor(file))) != 0 && errno == EINTR) {
    }
    bool done = synced == 0 || Failed();
    HostHoldInterrupt();
    TemporaryOpen = 0;
    done = (close(Descriptor(file)) == 0 || Failed()) && done;
    HostAllowInterrupt();
    return done;
}

void HostDiscardTemporary(HostFile file, const std::string& path) {
    HostHoldInterrupt();
    close(Descriptor(file));
    unlink(path.c_str());
    TemporaryOpen = 0;
    HostAllowInterrupt();
}

bool HostRename(const std::string& from, const std::string& to, bool replace) {
    if (replace) {
        return rename(from.c_str(), to.c_str()) == 0 || Failed();
    }
#if defined(RENAME_NOREPLACE)
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return Failed();
    }
#endif
    // A hard link fails on an existing name too, and cannot race with
    // another program making it, as a look before a plain rename could; a
    // file system with neither refuses.
    if (link(from.c_str(), to.c_str()) != 0) {
        return Failed();
    }
    unlink(from.c_str());
    return true;
}

bool HostLink(const std::string& existing, const std::string& name) {
    // No AT_SYMLINK_FOLLOW: a link is taken as itself, as rename takes it.
    return linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, name.c_str(), 0) == 0 || Failed();
}

bool HostRemove(const std::string& path) {
    return unlink(path.c_str()) == 0 || Failed();
}

bool HostExists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

namespace {

// The folder part of path, with its last slash; empty for a bare name.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

void HostSyncFolder(const std::string& path) {
    const std::string folder = FolderOf(path);
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // Best effort: the files are in place either way, and some file systems
    // cannot flush a folder at all.
    while (fsync(fd) != 0 && errno == EINTR) {
    }
    close(fd);
}

bool HostFollowLinks(const std::string& path, std::string& target) {
    // As many links as the system itself follows before it calls it a loop.
    constexpr int MostLinks = 40;
    std::string at = path;
    for (int links = 0; links <= MostLinks; ++links) {
        struct stat info;
        if (lstat(at.c_str(), &info) != 0) {
            if (links == 0) {
                target = path;
                return true;
            }
            return Failed();
        }
        if (!S_ISLNK(info.st_mode)) {
            target = at;
            return true;
        }
        // The size lstat gives may be 0 (some file systems) or out of date.
        std::string text(static_cast<std::size_t>(info.st_size) + 256, '\0');
        ssize_t n = 0;
        while ((n = readlink(at.c_str(), text.data(), text.size())) >= 0 &&
               static_cast<std::size_t>(n) == text.size()) {
            text.resize(2 * text.size());
        }
        if (n <= 0) {
            return n < 0 ? Failed() : false;
        }
        text.resize(static_cast<std::size_t>(n));
        // A relative link names a path from the folder the link is in.
        at = text[0] == '/' ? text : FolderOf(at) + text;
    }
    LastError = ELOOP;
    return false;
}

bool HostFileIdentity(const std::string& path, std::string& identity) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        return Failed();
    }
    identity = std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":" +
               std::to_string(static_cast<unsigned long long>(info.st_ino));
    return true;
}

bool HostIsReadOnly(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        return false;
    }
    const uid_t user = geteuid();
    // Root may write any file, so the bits alone tell what was meant.
    if (user == 0) {
        return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    }
    if (user == info.st_uid) {
        return (info.st_mode & S_IWUSR) == 0;
    }
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

bool HostTakePermissions(HostFile file, const std::string& original) {
    struct stat info;
    if (stat(original.c_str(), &info) != 0) {
        return Failed();
    }
    // Owner and group as far as this process may give them: root gives both,
    // the owner a group it is in, anyone else neither.
    if (fchown(Descriptor(file), info.st_uid, info.st_gid) != 0 &&
        fchown(Descriptor(file), static_cast<uid_t>(-1), info.st_gid) != 0) {
        // Then the file stays this process's own, as any file it makes.
    }
    return fchmod(Descriptor(file), info.st_mode & 0777) == 0 || Failed();
}

} // namespace sound_host
