/*
 * Replaces the file layer with an archive and files held in memory, and records the sizes of
 * reads, writes and kernel copies for the tests. Handles maps an open handle to its name and
 * position, while State holds the contents and the settings that make calls fail. Reset has to
 * come before a run, since it registers the archive's handle that HostOpen merely hands out. An
 * interrupt raised during a held kernel copy stays pending until HostReleaseInterrupt, which then
 * ends the process.
 */
#include "fake_file_layer.h"

#include "file_layer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace fake {

Host State;

namespace {

struct OpenFile {
    std::string Name; // empty for the archive
    std::size_t Position = 0;
};

// Lookups use at(), so a handle that is closed or unknown throws instead of quietly making a new
// entry.
std::map<int, OpenFile> Handles;
int NextHandle = 10;
void (*InterruptAction)() = nullptr;
bool InterruptHeld = false;
bool InterruptPending = false;

} // namespace

// NextHandle and InterruptAction keep their values, so handle numbers go on rising from one test
// to the next.
void Reset(std::vector<unsigned char> archive) {
    State = Host{};
    State.Archive = std::move(archive);
    Handles.clear();
    Handles[ArchiveHandle] = OpenFile{};
    InterruptHeld = false;
    InterruptPending = false;
}

} // namespace fake

const NameRules HostNameRules = NameRules::Posix;

using fake::Handles;
using fake::State;

int HostOpen(const char*, FileHandle& file) {
    file = FileHandle{fake::ArchiveHandle, false};
    return 0;
}

// Member names never reach the archive here.
int HostCreate(const char* name, FileHandle, FileHandle& file) {
    // Standard output gets no entry in Handles, which is why HostWrite and HostClose look at
    // Standard before they use the number.
    if (name[0] == '\0') {
        file = FileHandle{1, true};
        return 0;
    }
    State.Files[name].clear();
    file = FileHandle{fake::NextHandle++, false};
    Handles[file.Value] = fake::OpenFile{name, 0};
    return 0;
}

int HostSeek(FileHandle file, std::uint32_t position) {
    Handles.at(file.Value).Position = position;
    return 0;
}

// All or nothing: with 10 bytes left, a count of 16 gives ShortRead, copies nothing and leaves the
// position alone. The request is recorded even so.
int HostRead(FileHandle file, void* buffer, std::size_t count) {
    State.Reads.push_back(count);
    auto& open = Handles.at(file.Value);
    const std::size_t size = State.Archive.size();
    const std::size_t available = open.Position < size ? size - open.Position : 0;
    if (count > available) {
        return ShortRead;
    }
    if (count > 0) {
        std::memcpy(buffer, State.Archive.data() + open.Position, count);
    }
    open.Position += count;
    return 0;
}

int HostWrite(FileHandle file, const void* buffer, std::size_t count) {
    const int index = static_cast<int>(State.Writes.size());
    State.Writes.push_back(count);
    // The index counts from 0 and includes writes to standard output. A failing write is recorded
    // but delivers nothing.
    if (index == State.FailingWrite) {
        return ShortWrite;
    }
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    if (file.Standard) {
        State.Console.append(reinterpret_cast<const char*>(bytes), count);
        return 0;
    }
    auto& data = State.Files.at(Handles.at(file.Value).Name);
    data.insert(data.end(), bytes, bytes + count);
    return 0;
}

int HostClose(FileHandle file) {
    if (!file.Standard) {
        Handles.erase(file.Value);
    }
    return 0;
}

// The length is set whatever the answer; KernelCopy decides whether the caller is offered the
// kernel copy.
bool HostCopySourceLength(FileHandle, std::uint64_t& length) {
    length = State.Archive.size();
    return State.KernelCopy;
}

std::size_t HostCopyInKernel(FileHandle source, FileHandle target, std::size_t count) {
    State.KernelCopies.push_back(count);
    if (fake::InterruptPending) {
        return 0;
    }
    // The call that raises the interrupt still moves its bytes; later ones return 0 while it is
    // pending.
    if (State.InterruptInKernelCopy && fake::InterruptHeld) {
        fake::InterruptPending = true;
    }
    auto& from = Handles.at(source.Value);
    auto& to = Handles.at(target.Value);
    const std::size_t size = State.Archive.size();
    const std::size_t available = from.Position < size ? size - from.Position : 0;
    // May move less than asked: a count of 100 with 60 bytes left and a budget of 40 moves 40, and
    // with the budget used up the next call moves 0.
    const std::size_t moved = std::min({count, available, State.KernelCopyBudget});
    State.KernelCopyBudget -= moved;
    auto& data = State.Files.at(to.Name);
    if (moved > 0) {
        const auto begin = State.Archive.begin() + static_cast<std::ptrdiff_t>(from.Position);
        data.insert(data.end(), begin, begin + static_cast<std::ptrdiff_t>(moved));
    }
    from.Position += moved;
    to.Position += moved;
    return moved;
}

int HostTruncate(FileHandle file, std::uint32_t length) {
    auto& open = Handles.at(file.Value);
    State.Files.at(open.Name).resize(length);
    open.Position = length;
    return 0;
}

// Recorded apart from Writes, so console text does not shift the index that FailingWrite refers
// to.
int HostConsoleWrite(const char* bytes, std::size_t count) {
    State.ConsoleWrites.push_back(count);
    State.Console.append(bytes, count);
    return 0;
}

bool HostConsoleIsDevice() {
    return State.ConsoleDevice;
}

void HostHoldInterrupt() {
    fake::InterruptHeld = true;
}

// Without a pending interrupt this just returns. Otherwise the action set by HostStart runs first,
// if there is one, and the process ends with status 255.
void HostReleaseInterrupt() {
    fake::InterruptHeld = false;
    if (fake::InterruptPending) {
        if (fake::InterruptAction != nullptr) {
            fake::InterruptAction();
        }
        HostEndProcess(255);
    }
}

// Death tests see the child's console and files on its error stream.
void HostEndProcess(int status) {
    std::fprintf(stderr, "%s", State.Console.c_str());
    for (const std::size_t count : State.KernelCopies) {
        std::fprintf(stderr, "kernel copy %zu\n", count);
    }
    for (const auto& [name, data] : State.Files) {
        std::fprintf(stderr, "file %s %zu\n", name.c_str(), data.size());
    }
    // _exit flushes no streams and runs no exit handlers, so the report has to be flushed before
    // it.
    std::fflush(stderr);
    _exit(status);
}

void HostStart(void (*onInterrupt)()) {
    fake::InterruptAction = onInterrupt;
}
