/*
 * Carries out the host calls in memory, so that tests can run file, console, memory and clock work
 * without touching the system. Nearly all of it acts on one shared State: an open file's number
 * leads through Handles to a path, and the path to its node in State.Files. A test resets the
 * state, adds files and sets failure switches, runs the code, then reads back what was recorded. A
 * call that fails leaves its code in LastError and returns false.
 */
#include "host_fake.h"

#include "host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sound_host {

namespace {

FakeHost State;

// Holds the path and not the node, so each read or write looks the file up again; the path must
// stay in State.Files while the handle is used. Only reads move Position, since writes append.
struct OpenFile {
    std::string Path;
    std::uint64_t Position = 0;
};
std::map<std::intptr_t, OpenFile> Handles;
// ResetFake leaves this running, so a number from before a reset is not given out again and finds
// nothing in Handles.
std::intptr_t NextHandle = 3;

struct Listing {
    std::vector<std::string> Names;
    std::size_t Next = 0;
};

// Returns false so that a caller can record the error and fail in one expression, also after `||`.
bool Fail(int code) {
    State.LastError = code;
    return false;
}

// An empty file of that name, open for writing.
bool OpenEmpty(HostFile& file, const std::string& path) {
    // A file already there is replaced by a fresh node, which clears its bytes, failure switches,
    // link and mode alike.
    State.Files[path] = FakeNode{};
    file.Id = NextHandle++;
    Handles[file.Id] = OpenFile{path};
    ++State.OpenFiles;
    return true;
}

// Call this after the change to State.Files is complete. The flag stays set even if the name gets
// a file again later.
void NoteWatched() {
    if (!State.Watched.empty() && State.Files.count(State.Watched) == 0) {
        State.WatchedWentMissing = true;
    }
}

} // namespace

const HostSearchRules HostSearch = {"/", false, false};
const ShellQuoting HostShell = ShellQuoting::Posix;

FakeHost& Fake() {
    return State;
}

void ResetFake() {
    State = FakeHost{};
    Handles.clear();
}

void AddFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    State.Files[path] = FakeNode{};
    State.Files[path].Bytes = bytes;
}

void AddDirectory(const std::string& path) {
    FakeNode node;
    node.IsDirectory = true;
    State.Files[path] = node;
}

// The directory comes with its trailing separator, which is cut off for the lookup: "dir/" is
// found as "dir". An empty one means the top level and needs no node.
bool HostStartListing(HostListing& listing, const std::string& directory) {
    if (!directory.empty()) {
        std::string name = directory.substr(0, directory.size() - 1);
        auto it = State.Files.find(name);
        if (it == State.Files.end() || !it->second.IsDirectory) {
            return Fail(ENOENT);
        }
    }
    // The names are gathered now, so files added or removed during the listing do not change it.
    // The listing owns this object until HostEndListing.
    auto* list = new Listing;
    // Reverse order, so that the driver's sorting is what puts names in order.
    for (auto it = State.Files.rbegin(); it != State.Files.rend(); ++it) {
        const std::string& path = it->first;
        if (path.compare(0, directory.size(), directory) != 0 || it->second.IsDirectory) {
            continue;
        }
        std::string name = path.substr(directory.size());
        // Only direct members count: under "dir/", "dir/a.qvs" gives "a.qvs", while
        // "dir/sub/b.qvs" leaves "sub/b.qvs" and is passed over.
        if (name.find('/') == std::string::npos) {
            list->Names.push_back(name);
        }
    }
    listing.State = list;
    return true;
}

bool HostNextEntry(HostListing& listing, std::string& name) {
    auto* list = static_cast<Listing*>(listing.State);
    if (list->Next == list->Names.size()) {
        return false;
    }
    name = list->Names[list->Next++];
    return true;
}

void HostEndListing(HostListing& listing) {
    delete static_cast<Listing*>(listing.State);
    listing.State = nullptr;
}

bool HostOpenRead(HostFile& file, const std::string& path) {
    auto it = State.Files.find(path);
    if (it == State.Files.end() || it->second.IsDirectory || it->second.FailOpen) {
        return Fail(ENOENT);
    }
    file.Id = NextHandle++;
    Handles[file.Id] = OpenFile{path};
    ++State.OpenFiles;
    return true;
}

bool HostRead(HostFile file, void* buffer, std::uint64_t count, std::uint64_t& got) {
    OpenFile& open = Handles.at(file.Id);
    const FakeNode& node = State.Files.at(open.Path);
    // FailDataRead lets reads at position 0 through, so a header read from the start succeeds and
    // what follows it fails.
    if (node.FailRead || (node.FailDataRead && open.Position > 0)) {
        return Fail(EIO);
    }
    std::uint64_t size = node.Bytes.size();
    // The comparison keeps the unsigned subtraction from wrapping. At the end of the file this is
    // 0, and the read succeeds with nothing got; with 10 bytes and position 8, a request for 4
    // gets 2.
    std::uint64_t available = open.Position < size ? size - open.Position : 0;
    got = count < available ? count : available;
    if (got > 0) {
        // got is at most what the file holds, so it fits size_t.
        std::memcpy(buffer, node.Bytes.data() + open.Position, static_cast<std::size_t>(got));
    }
    open.Position += got;
    return true;
}

bool HostFileLength(HostFile file, std::int64_t& length) {
    const FakeNode& node = State.Files.at(Handles.at(file.Id).Path);
    if (node.FailLength) {
        return Fail(EIO);
    }
    length = static_cast<std::int64_t>(node.Bytes.size());
    return true;
}

// Output names never reach their input here.
bool HostCreate(HostFile& file, const std::string& path, HostFile) {
    auto it = State.Files.find(path);
    if (it != State.Files.end() && it->second.IsDirectory) {
        return Fail(EISDIR);
    }
    return OpenEmpty(file, path);
}

bool HostWrite(HostFile file, const HostBytes* pieces, std::size_t count) {
    if (State.FailWrites) {
        return Fail(ENOSPC);
    }
    FakeNode& node = State.Files.at(Handles.at(file.Id).Path);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto* bytes = static_cast<const std::uint8_t*>(pieces[i].Data);
        // With room for 10 bytes and pieces of 6 and 8, the first goes in whole and the second
        // gives 4. WriteSizes then records the 14 asked for, not the 10 kept, and the write fails.
        std::uint64_t take = pieces[i].Bytes < State.WriteRoom ? pieces[i].Bytes : State.WriteRoom;
        if (take > 0) {
            node.Bytes.insert(node.Bytes.end(), bytes, bytes + take);
        }
        State.WriteRoom -= take;
        total += pieces[i].Bytes;
        if (take < pieces[i].Bytes) {
            State.WriteSizes.push_back(total);
            return Fail(ENOSPC);
        }
    }
    State.WriteSizes.push_back(total);
    return true;
}

bool HostClose(HostFile file) {
    // The handle is given up before the failure switch is looked at, so a failed close still
    // counts as closed.
    Handles.erase(file.Id);
    --State.OpenFiles;
    if (State.FailClose) {
        return Fail(EIO);
    }
    return true;
}

bool HostCreateTemporary(HostFile& file, const std::string& path) {
    // Unlike HostCreate, this refuses a name already taken instead of emptying that file.
    if (State.Files.count(path) != 0) {
        return Fail(EEXIST);
    }
    return OpenEmpty(file, path);
}

std::uint64_t HostRunNumber() {
    return State.RunNumber;
}

bool HostFinishTemporary(HostFile file) {
    // The path has to be read before the handle is erased.
    State.Steps.push_back("sync " + Handles.at(file.Id).Path);
    Handles.erase(file.Id);
    --State.OpenFiles;
    // The other file shows up between finishing the temporary file and putting it in place, so a
    // caller's earlier check that the name was free no longer holds.
    if (!State.AppearsOnFinish.empty()) {
        State.Files[State.AppearsOnFinish] = FakeNode{};
        State.Files[State.AppearsOnFinish].Bytes = {'n', 'e', 'w'};
    }
    return !State.FailTemporaryClose || Fail(EIO);
}

void HostDiscardTemporary(HostFile file, const std::string& path) {
    Handles.erase(file.Id);
    --State.OpenFiles;
    State.Files.erase(path);
}

bool HostRename(const std::string& from, const std::string& to, bool replace) {
    auto source = State.Files.find(from);
    auto target = State.Files.find(to);
    if (source == State.Files.end()) {
        return Fail(ENOENT);
    }
    if (State.FailRenameFrom.count(from) != 0 || (target != State.Files.end() && !replace)) {
        return Fail(EEXIST);
    }
    if (target != State.Files.end() && target->second.IsDirectory) {
        return Fail(EISDIR);
    }
    // Copied first because erasing the source ends the iterator's validity.
    FakeNode moved = source->second;
    State.Files.erase(source);
    State.Files[to] = moved;
    State.Steps.push_back("rename " + from + " " + to);
    // Checked only once the new name is filled, so replacing the watched file in one rename does
    // not count as a gap.
    NoteWatched();
    return true;
}

// A copy serves as the second name: nothing writes to a file once it is linked.
bool HostLink(const std::string& existing, const std::string& name) {
    auto source = State.Files.find(existing);
    // Comes before the other checks, so a refusal gives EPERM whether or not the names would have
    // done.
    if (State.RefuseLinks) {
        return Fail(EPERM);
    }
    if (source == State.Files.end()) {
        return Fail(ENOENT);
    }
    if (State.Files.count(name) != 0) {
        return Fail(EEXIST);
    }
    FakeNode copy = source->second;
    State.Files[name] = copy;
    State.Steps.push_back("link " + existing + " " + name);
    return true;
}

bool HostRemove(const std::string& path) {
    const bool removed = State.Files.erase(path) != 0;
    NoteWatched();
    return removed || Fail(ENOENT);
}

bool HostExists(const std::string& path) {
    return State.Files.count(path) != 0;
}

void HostSyncFolder(const std::string& path) {
    State.Steps.push_back("sync folder " + path);
}

// A path without a file succeeds and is its own target, as for a file yet to be made; a link whose
// target is missing fails with ENOENT. Links that form a circle run out of the 40 lookups and give
// ELOOP.
bool HostFollowLinks(const std::string& path, std::string& target) {
    target = path;
    for (int links = 0; links < 40; ++links) {
        auto it = State.Files.find(target);
        if (it == State.Files.end()) {
            return links == 0 || Fail(ENOENT);
        }
        if (it->second.LinkTo.empty()) {
            return true;
        }
        target = it->second.LinkTo;
    }
    return Fail(ELOOP);
}

// Names are the files' identities here: the fake's links are followed first.
bool HostFileIdentity(const std::string& path, std::string& identity) {
    std::string target;
    // The second test is needed because HostFollowLinks also succeeds for a name without a file.
    if (!HostFollowLinks(path, target) || State.Files.count(target) == 0) {
        return Fail(ENOENT);
    }
    identity = target;
    return true;
}

bool HostIsReadOnly(const std::string& path) {
    auto it = State.Files.find(path);
    return it != State.Files.end() && it->second.ReadOnly;
}

bool HostTakePermissions(HostFile file, const std::string& original) {
    auto it = State.Files.find(original);
    if (it == State.Files.end()) {
        return Fail(ENOENT);
    }
    State.Files.at(Handles.at(file.Id).Path).Mode = it->second.Mode;
    return true;
}

void HostHoldInterrupt() {
    ++State.Held;
    // Keeps the deepest nesting, which Held no longer shows once the holds are released.
    State.MostHeld = State.Held > State.MostHeld ? State.Held : State.MostHeld;
}

void HostAllowInterrupt() {
    --State.Held;
}

bool HostAllocate(HostBuffer& buffer, std::uint64_t bytes) {
    buffer = HostBuffer{};
    // Subtracting avoids the overflow that adding a huge request to MemoryInUse could cause. With
    // a limit of 100 and 60 in use, 40 is granted and 41 refused. A request for 0 bytes succeeds
    // with null Data.
    if (bytes > State.MemoryLimit - State.MemoryInUse) {
        return Fail(ENOMEM);
    }
    if (bytes > 0) {
        // Not zero-filled: nothing may count on what a fresh buffer holds.
        buffer.Data = std::malloc(static_cast<std::size_t>(bytes));
        std::memset(buffer.Data, 0xa5, static_cast<std::size_t>(bytes));
    }
    buffer.Bytes = bytes;
    State.MemoryInUse += bytes;
    return true;
}

void HostRelease(HostBuffer& buffer) {
    std::free(buffer.Data);
    // Needs the size before the buffer is cleared. Clearing it makes a second release of the same
    // buffer change nothing.
    State.MemoryInUse -= buffer.Bytes;
    buffer = HostBuffer{};
}

// In turn: the encoder's tests hold two threads against one.
void HostRunPair(void (*task)(void*), void* first, void* second) {
    task(first);
    task(second);
}

bool HostConsoleWrite(const char* text, std::size_t bytes) {
    if (State.FailConsole) {
        return Fail(ENOSPC);
    }
    State.Console.append(text, bytes);
    // Console holds the plain text, while Log also takes error text, so a test can check the order
    // between the two.
    State.Log += "out:" + std::string(text, bytes);
    State.ConsoleWrites.push_back(bytes);
    return true;
}

bool HostConsoleIsTerminal() {
    return State.Terminal;
}

bool HostErrorIsTerminal() {
    return State.ErrorTerminal;
}

std::uint64_t HostMilliseconds() {
    ++State.ClockReads;
    // The caller gets the time before the step: from 100 with a step of 5, the reads give 100,
    // then 105.
    const std::uint64_t now = State.Clock;
    State.Clock += State.ClockStep;
    return now;
}

bool HostEnvironment(const char* name, std::string& value) {
    auto it = State.Environment.find(name);
    if (it == State.Environment.end()) {
        return false;
    }
    value = it->second;
    return true;
}

void HostSetInterruptText(const char* text, std::size_t bytes) {
    State.InterruptText = bytes > 0 ? std::string(text, bytes) : std::string();
}

int HostLastError() {
    return State.LastError;
}

void HostErrorText(int code, char* text, std::size_t room) {
    std::snprintf(text, room, "%s", std::strerror(code));
}

void HostStart(const char*) {}

void HostProgramFile(char* path, std::size_t room) {
    std::snprintf(path, room, "%s", "/fake/tambrix");
}

void HostErrorWrite(const char* text, std::size_t bytes) {
    State.Log += "err:" + std::string(text, bytes);
}

// Death tests see the log on standard error, in the order it was made.
void HostExit(int status) {
    std::fwrite(State.Log.data(), 1, State.Log.size(), stderr);
    // _Exit need not flush stdio buffers, so the log is pushed out first.
    std::fflush(stderr);
    std::_Exit(status);
}

} // namespace sound_host
