/*
 * Answers the host calls of the archive programs from memory. A test calls Reset, sets budgets and
 * faults in State, runs the logic and then looks at what State holds. Open files live in Handles,
 * which maps a handle to a name and a position, while the bytes themselves stay in State. A call
 * that fails leaves its reason in LastText, where HostFailureText finds it.
 */
#include "host_fake.h"

#include "host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace fake {

Host State;

namespace {

// Below 10, where NextHandle starts, so it cannot collide with a member's handle.
constexpr int ArchiveHandle = 3;

struct OpenFile {
    std::string Name; // empty for the archive
    std::size_t Position = 0;
};

std::map<int, OpenFile> Handles;
// Reset leaves this counter running, so a member handle kept from before a Reset finds no entry in
// Handles.
int NextHandle = 10;
const char* LastText = nullptr;

} // namespace

void Reset(std::vector<unsigned char> archive) {
    // A fresh Host puts every budget, flag and fault back to its default, so a test must set its
    // own after this call.
    State = Host{};
    State.Archive = std::move(archive);
    Handles.clear();
    LastText = nullptr;
}

} // namespace fake

namespace archive_host {

using fake::Handles;
using fake::State;

namespace {

constexpr int NotFound = 2;

// Hands the code back so that a caller can return it directly. A short transfer gets a null text,
// since it is not a failure the host has words for.
int Failed(int code) {
    fake::LastText = code == ShortRead || code == ShortWrite ? nullptr : State.FailureText;
    return code;
}

// Returns false for the calls that answer with a bool; HostOpen uses only the text and returns its
// own code.
bool Fails(const char* text) {
    fake::LastText = text;
    return false;
}

} // namespace

const archive::NameRules HostNameRules = archive::NameRules::Posix;

void HostStart(Ending, void (*)()) {}

bool HostArguments(int, char**, SplitRule, int&, const char*&) {
    return false;
}

bool HostArgumentList(int, char**, SplitRule, std::vector<std::string>&) {
    return false;
}

// Death tests see the child's standard output, its standard error and its
// files, in that order, on its error stream.
void HostExit(int status) {
    std::fprintf(stderr, "%s%s", State.Console.c_str(), State.Errors.c_str());
    for (const auto& [name, data] : State.Files) {
        std::fprintf(stderr, "file %s %zu\n", name.c_str(), data.size());
    }
    std::fflush(stderr);
    // Leaves without running exit handlers or static destructors in the child, which is why stderr
    // is flushed by hand first.
    _exit(status);
}

const char* HostFailureText() {
    return fake::LastText;
}

int HostConsoleWrite(const char* bytes, std::size_t count) {
    // A failing console records nothing, neither the bytes nor the count.
    if (State.ConsoleFails) {
        fake::LastText = "console gone";
        return State.WriteCode;
    }
    State.ConsoleWrites.push_back(count);
    State.Console.append(bytes, count);
    return 0;
}

bool HostConsoleIsTerminal() {
    return State.ConsoleTerminal;
}

void HostErrorWrite(const char* bytes, std::size_t count, TextFrom from) {
    State.Errors.append(bytes, count);
    const char source = from == TextFrom::Archive ? 'a' : from == TextFrom::CommandLine ? 'c' : 'u';
    // Grows by the same count as Errors, so the letter at an index tells the source of the byte at
    // that index.
    State.ErrorSources.append(count, source);
}

bool HostInputIsTerminal() {
    return false;
}

bool HostReadInput(std::string&) {
    return false;
}

int HostOpen(const char* name, ReadAs as, HostFile& file) {
    // The name is ignored: there is one archive, and opening it again sets its position back to 0.
    if (as == ReadAs::Archive) {
        file = HostFile{fake::ArchiveHandle, false};
        Handles[fake::ArchiveHandle] = fake::OpenFile{};
        return 0;
    }
    const auto found = State.Files.find(name);
    if (found == State.Files.end()) {
        Fails("no such file");
        return NotFound;
    }
    // The change comes at opening, so a size asked for earlier no longer holds. Five bytes with a
    // Change of -8 give max(-3, 0) = 0 bytes; growth is filled with 'x'. Every further opening
    // applies the change again.
    if (std::strcmp(State.Changing, name) == 0) {
        auto& bytes = found->second;
        const long size = static_cast<long>(bytes.size()) + State.Change;
        bytes.resize(static_cast<std::size_t>(std::max(size, 0L)), 'x');
    }
    file = HostFile{fake::NextHandle++, false};
    Handles[file.Value] = fake::OpenFile{name, 0};
    return 0;
}

// Member names never reach the archive here.
int HostCreate(const char* name, HostFile, HostFile& file) {
    // An empty name means standard output. It gets no entry in Handles, so HostWrite and HostClose
    // must test Standard before they look one up.
    if (name[0] == '\0') {
        file = HostFile{1, true};
        return 0;
    }
    State.Files[name].clear();
    file = HostFile{fake::NextHandle++, false};
    Handles[file.Value] = fake::OpenFile{name, 0};
    return 0;
}

int HostSeek(HostFile file, std::uint32_t position) {
    Handles.at(file.Value).Position = position;
    return 0;
}

int HostRead(HostFile file, void* buffer, std::size_t count, std::size_t& done) {
    auto& open = Handles.at(file.Value);
    const auto& bytes = open.Name.empty() ? State.Archive : State.Files.at(open.Name);
    const std::size_t size = bytes.size();
    // A seek may go past the end; the comparison keeps the unsigned subtraction from wrapping.
    const std::size_t available = open.Position < size ? size - open.Position : 0;
    done = std::min({count, available, State.ReadBudget});
    if (done > 0) {
        std::memcpy(buffer, bytes.data() + open.Position, done);
    }
    open.Position += done;
    // Unlimited is a marker, not an amount: once reduced, it would no longer compare equal.
    if (State.ReadBudget != fake::Unlimited) {
        State.ReadBudget -= done;
    }
    // Tells the end of the data from a spent budget. Of 10 bytes asked with 6 available, a budget
    // of 4 delivers 4 and gives ReadCode, while a budget of 6 or more delivers 6 and gives
    // ShortRead.
    if (done < count) {
        return Failed(done == available ? ShortRead : State.ReadCode);
    }
    return 0;
}

int HostWrite(HostFile file, const void* buffer, std::size_t count, std::size_t& done) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    done = std::min(count, State.WriteBudget);
    // With a budget of 4, a write of 10 stores nothing here and leaves the budget at 4; without
    // the flag it stores 4 and leaves 0.
    if (State.WholeWritesOnly && done < count) {
        done = 0;
    }
    if (State.WriteBudget != fake::Unlimited) {
        State.WriteBudget -= done;
    }
    // Standard output draws on the same write budget as member files, but is not counted in
    // ConsoleWrites.
    if (file.Standard) {
        State.Console.append(reinterpret_cast<const char*>(bytes), done);
    } else {
        auto& data = State.Files.at(Handles.at(file.Value).Name);
        data.insert(data.end(), bytes, bytes + done);
    }
    return done < count ? Failed(State.WriteCode) : 0;
}

int HostClose(HostFile file) {
    if (!file.Standard) {
        Handles.erase(file.Value);
    }
    return 0;
}

bool HostFileSize(HostFile file, std::uint64_t& size) {
    const auto& open = Handles.at(file.Value);
    size = (open.Name.empty() ? State.Archive : State.Files.at(open.Name)).size();
    return true;
}

bool HostMemberSize(const char* name, std::uint64_t& size) {
    const auto found = State.Files.find(name);
    if (found == State.Files.end()) {
        return Fails("no such file");
    }
    size = found->second.size();
    return true;
}

bool HostExists(const char* path) {
    return State.Files.count(path) != 0;
}

bool HostCreateArchive(const char*) {
    State.Creating = true;
    return true;
}

bool HostWriteArchive(const void* bytes, std::size_t count) {
    // All or nothing: a write over the budget stores no byte and leaves the budget as it was.
    if (count > State.WriteBudget) {
        return Fails("the medium is full");
    }
    State.WriteBudget -= count;
    const auto* at = static_cast<const unsigned char*>(bytes);
    State.Archive.insert(State.Archive.end(), at, at + count);
    return true;
}

bool HostFinish(const char*, bool& exists) {
    State.Creating = false;
    // Lets the caller tell a taken name from other failures. The written bytes stay in Archive
    // either way.
    exists = State.TakenAtFinish;
    if (exists) {
        return Fails("exists");
    }
    State.Finished = true;
    return true;
}

void HostDiscard() {
    State.Creating = false;
    State.Archive.clear();
}

// Returns null on success, otherwise the reason for the refusal.
const char* HostNameFromUtf8(const std::string& text, std::string& name) {
    if (!State.NamesInLatin1) {
        name = text;
        return nullptr;
    }
    name.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            name += text[i];
        } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < text.size()) {
            // Leads 0xC2 and 0xC3 cover U+0080 to U+00FF, so two bytes become one: C3 A9 gives 3
            // << 6 | 0x29 = 0xE9.
            const auto next = static_cast<unsigned char>(text[++i]);
            name += static_cast<char>((lead & 0x03) << 6 | (next & 0x3F));
        } else {
            return "not in the fake's code page";
        }
    }
    return nullptr;
}

} // namespace archive_host
