/*
 * Answers the packing logic's host calls from memory. Members are looked up in State.Files and
 * read through handles in Open, while the archive grows in State.Archive between HostCreateArchive
 * and either HostFinish or HostDiscard. A call that fails leaves its reason in Text for
 * HostFailureText.
 */
#include "packer_host_fake.h"

#include "code_page_key.h"
#include "packer_host.h"

#include <algorithm>
#include <cstring>

namespace fake {

Host State;

void Reset() {
    State = Host{};
}

} // namespace fake

namespace {

using fake::State;

// Open members by handle: the name and the position read to.
std::map<std::intptr_t, std::pair<std::string, std::size_t>> Open;
// Each opening takes a new number, so two openings of one member keep separate positions.
std::intptr_t NextHandle = 1;
const char* Text = nullptr;

bool Fail(const char* text) {
    Text = text;
    return false;
}

} // namespace

void HostStart() {}

bool HostArguments(int, char**, std::string&, int&) {
    return false;
}

bool HostInputIsTerminal() {
    return false;
}

bool HostReadInput(std::string&) {
    return false;
}

const char* HostNameFromUtf8(const std::string& text, std::string& name) {
    name = text;
    return nullptr;
}

// The POSIX host's rule: every code page the names may be read in.
std::size_t HostNameFoldings() {
    return CodePageCount;
}

// The index is not checked; it must be below what HostNameFoldings returns.
unsigned HostFoldingCodePage(std::size_t folding) {
    return CodePageFoldings[folding].CodePage;
}

std::u16string HostNameKey(std::size_t folding, std::string_view name) {
    return CodePageKey(CodePageFoldings[folding], name);
}

bool HostMemberSize(const char* name, std::uint64_t& size) {
    const auto found = State.Files.find(name);
    if (found == State.Files.end()) {
        return Fail("no such file");
    }
    size = found->second.size();
    return true;
}

bool HostOpenMember(const char* name, HostHandle& file) {
    auto found = State.Files.find(name);
    if (found == State.Files.end()) {
        return Fail("no such file");
    }
    // Applied after the lookup, so HostMemberSize called before the opening reports the old size.
    // Three bytes with a Change of 2 become five, the last two 'x'; a Change of -5 leaves none.
    if (std::strcmp(State.Changing, name) == 0) {
        auto& bytes = found->second;
        const long size = static_cast<long>(bytes.size()) + State.Change;
        bytes.resize(static_cast<std::size_t>(std::max(size, 0L)), 'x');
    }
    file = HostHandle{NextHandle++};
    Open[file.Value] = {name, 0};
    return true;
}

bool HostRead(HostHandle file, void* buffer, std::size_t count, std::size_t& got) {
    auto& [name, at] = Open.at(file.Value);
    const auto& bytes = State.Files.at(name);
    // The end of a member is no failure: got just falls short. Ten bytes read four at a time give
    // 4, 4, 2 and then 0.
    got = std::min(count, bytes.size() - at);
    std::memcpy(buffer, bytes.data() + at, got);
    // at refers into the entry in Open, so the next read goes on from here.
    at += got;
    return true;
}

void HostClose(HostHandle file) {
    Open.erase(file.Value);
}

bool HostExists(const char* path) {
    return State.Files.count(path) != 0;
}

bool HostCreateArchive(const char*) {
    State.Creating = true;
    return true;
}

bool HostWriteArchive(const void* bytes, std::size_t count) {
    // With a budget of 10, a first write of 6 fits and a second of 6 fails whole, leaving 6 bytes
    // in Archive and 4 in the budget.
    if (count > State.WriteBudget) {
        return Fail("the medium is full");
    }
    State.WriteBudget -= count;
    const auto* at = static_cast<const unsigned char*>(bytes);
    State.Archive.insert(State.Archive.end(), at, at + count);
    return true;
}

bool HostFinish(const char*, bool& exists) {
    State.Creating = false;
    exists = State.TakenAtFinish;
    if (exists) {
        return Fail("exists");
    }
    State.Finished = true;
    return true;
}

void HostDiscard() {
    State.Creating = false;
    // A discarded run leaves an empty Archive, unlike one whose name was taken in HostFinish,
    // where the bytes stay until this is called.
    State.Archive.clear();
}

const char* HostFailureText() {
    return Text;
}

// Zero means success here, the reverse of the calls that return a bool.
int HostConsoleWrite(const char* bytes, std::size_t count) {
    if (State.ConsoleFails) {
        Text = "console gone";
        return 1;
    }
    State.Console.append(bytes, count);
    return 0;
}

bool HostConsoleIsTerminal() {
    return false;
}

void HostErrorWrite(const char* bytes, std::size_t count, bool) {
    State.Errors.append(bytes, count);
}

// Ends the whole test program, so no test can go on past a call to it.
void HostExit(int) {
    std::abort();
}
