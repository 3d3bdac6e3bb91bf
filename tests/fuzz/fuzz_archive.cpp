// The archive walk over arbitrary archive bytes, through the real POSIX host
// layer: the input becomes a file in a private directory, members land in a
// work directory below it, and after every input nothing may have been
// created anywhere else. The work directory also holds a hard link and a
// symbolic link to the archive, and the archive's bytes must survive every
// input.
//
// ExtractAll ends the process on its first failure. The target is linked with
// --wrap for HostExit, so that end becomes a jump back here instead, for
// HostOpen, to close the archive after each input, and for HostCreate and
// HostClose, to see where every member file is created and to close the one a
// failure leaves open. The host layer itself is unchanged.

#include "fuzz_target.h"

#include "console.h"
#include "extract_all.h"
#include "host.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using archive_host::HostFile;
using archive_host::ReadAs;

// The mangled names of archive_host::HostExit, HostOpen, HostCreate and
// HostClose.
extern "C" {
int __real__ZN12archive_host8HostOpenEPKcNS_6ReadAsERNS_8HostFileE(const char* name, ReadAs as,
                                                                   HostFile& file);
int __real__ZN12archive_host10HostCreateEPKcNS_8HostFileERS2_(const char* name, HostFile source,
                                                              HostFile& file);
int __real__ZN12archive_host9HostCloseENS_8HostFileE(HostFile file);
[[noreturn]] void __wrap__ZN12archive_host8HostExitEi(int status);
int __wrap__ZN12archive_host8HostOpenEPKcNS_6ReadAsERNS_8HostFileE(const char* name, ReadAs as,
                                                                   HostFile& file);
int __wrap__ZN12archive_host10HostCreateEPKcNS_8HostFileERS2_(const char* name, HostFile source,
                                                              HostFile& file);
int __wrap__ZN12archive_host9HostCloseENS_8HostFileE(HostFile file);
}

namespace {

// What all members of one input may write together; keeps the disk safe.
constexpr std::int64_t MaxMemberBytes = 4 << 20;

std::string Root;
std::string Work;
std::string ArchivePath;
std::jmp_buf EndOfRun;
int OpenMember = -1;
int OpenArchive = -1;

void RemoveRoot();

void Setup() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") +
                          "/fuzz-archive-XXXXXX";
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    char resolved[PATH_MAX];
    FUZZ_CHECK(realpath(pattern.c_str(), resolved) != nullptr);
    Root = resolved;
    Work = Root + "/work";
    ArchivePath = Root + "/archive";
    FUZZ_CHECK(mkdir(Work.c_str(), 0700) == 0);
    // An existing subdirectory, so that names with a directory part can work.
    FUZZ_CHECK(mkdir((Work + "/SUB").c_str(), 0700) == 0);
    FUZZ_CHECK(chdir(Work.c_str()) == 0);
    // Console text and members with an empty name go to standard output.
    const int null = open("/dev/null", O_WRONLY);
    FUZZ_CHECK(null >= 0 && dup2(null, STDOUT_FILENO) == STDOUT_FILENO);
    close(null);
    std::atexit(RemoveRoot);
}

std::int64_t Field(const std::uint8_t* p) {
    std::uint32_t value = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                          std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
    return static_cast<std::int32_t>(value);
}

// The most the walk can write: no member can copy more than the whole input.
std::int64_t MostWritten(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    const std::int64_t end = Field(data);
    const auto length = static_cast<std::int64_t>(size);
    std::int64_t total = 0;
    for (std::int64_t pos = 4; pos < end && pos + 21 <= length; pos += 21) {
        const std::int64_t member = Field(data + pos + 4);
        total += member < 0 ? 0 : member < length ? member : length;
    }
    return total;
}

// Names in the work directory that reach the archive.
void LinkArchive() {
    FUZZ_CHECK(link(ArchivePath.c_str(), (Work + "/HARD").c_str()) == 0);
    FUZZ_CHECK(symlink("../archive", (Work + "/SELF").c_str()) == 0);
}

// The archive as it is on disk now.
std::string ArchiveBytes() {
    std::string bytes;
    const int fd = open(ArchivePath.c_str(), O_RDONLY);
    FUZZ_CHECK(fd >= 0);
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    FUZZ_CHECK(got == 0);
    close(fd);
    return bytes;
}

// Empties a directory the walk wrote into; it creates no directories, so any
// other than the prepared one is a finding.
void Empty(const std::string& directory, bool top) {
    DIR* dir = opendir(directory.c_str());
    FUZZ_CHECK(dir != nullptr);
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = directory + "/" + name;
        struct stat info;
        FUZZ_CHECK(lstat(path.c_str(), &info) == 0);
        if (S_ISDIR(info.st_mode)) {
            FUZZ_CHECK(top && name == "SUB");
            Empty(path, false);
        } else {
            FUZZ_CHECK(unlink(path.c_str()) == 0);
        }
    }
    closedir(dir);
}

// Outside the work directory only the archive and the work directory exist.
void CheckRoot() {
    DIR* dir = opendir(Root.c_str());
    FUZZ_CHECK(dir != nullptr);
    int entries = 0;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            FUZZ_CHECK(name == "archive" || name == "work");
            ++entries;
        }
    }
    closedir(dir);
    FUZZ_CHECK(entries == 2);
}

void RemoveRoot() {
    Empty(Work, true);
    rmdir((Work + "/SUB").c_str());
    rmdir(Work.c_str());
    unlink(ArchivePath.c_str());
    rmdir(Root.c_str());
}

} // namespace

void __wrap__ZN12archive_host8HostExitEi(int status) {
    // A run that ends with a failure code has printed its report; the code
    // must be one the report can show.
    FUZZ_CHECK(status > 0 && status < 256);
    std::longjmp(EndOfRun, 1);
}

int __wrap__ZN12archive_host8HostOpenEPKcNS_6ReadAsERNS_8HostFileE(const char* name, ReadAs as,
                                                                   HostFile& file) {
    FUZZ_CHECK(as == ReadAs::Archive);
    const int code = __real__ZN12archive_host8HostOpenEPKcNS_6ReadAsERNS_8HostFileE(name, as, file);
    FUZZ_CHECK(code == 0 && !file.Standard);
    OpenArchive = file.Value;
    return code;
}

int __wrap__ZN12archive_host10HostCreateEPKcNS_8HostFileERS2_(const char* name, HostFile source,
                                                              HostFile& file) {
    const int code = __real__ZN12archive_host10HostCreateEPKcNS_8HostFileERS2_(name, source, file);
    if (code == 0 && !file.Standard) {
        OpenMember = file.Value;
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", file.Value);
        char target[PATH_MAX];
        const ssize_t length = readlink(link, target, sizeof target - 1);
        FUZZ_CHECK(length > 0);
        const std::string created(target, static_cast<std::size_t>(length));
        FUZZ_CHECK(created.compare(0, Work.size() + 1, Work + "/") == 0);
    }
    return code;
}

int __wrap__ZN12archive_host9HostCloseENS_8HostFileE(HostFile file) {
    if (!file.Standard && file.Value == OpenMember) {
        OpenMember = -1;
    }
    return __real__ZN12archive_host9HostCloseENS_8HostFileE(file);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (Root.empty()) {
        Setup();
    }
    if (MostWritten(data, size) > MaxMemberBytes) {
        return 0;
    }
    const int fd = open(ArchivePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(write(fd, data, size) == static_cast<ssize_t>(size));
    close(fd);
    LinkArchive();

    OpenMember = -1;
    OpenArchive = -1;
    if (setjmp(EndOfRun) == 0) {
        extractor::ExtractAll(ArchivePath.c_str());
        archive_host::ConsoleFlush();
    }
    FUZZ_CHECK(OpenArchive >= 0);
    if (OpenMember >= 0) {
        close(OpenMember);
    }
    close(OpenArchive);
    FUZZ_CHECK(ArchiveBytes() == std::string(reinterpret_cast<const char*>(data), size));
    CheckRoot();
    Empty(Work, true);
    return 0;
}
