#include "console.h"
#include "host.h"
#include "pack_all.h"

#include <string>

namespace {

[[noreturn]] void Usage() {
    constexpr char Line[] = "usage: arcpack ARCHIVE < LIST   (one member's name a line)\n";
    archive_host::HostErrorWrite(Line, sizeof Line - 1, archive_host::TextFrom::Archive);
    archive_host::HostExit(2);
}

} // namespace

int main(int argc, char** argv) {
    using namespace archive_host;
    HostStart(Ending::RemoveArchive);
    int count = 0;
    const char* first = nullptr;
    // A forgotten `<` must not wait in silence for a list typed by hand.
    if (!HostArguments(argc, argv, SplitRule::System, count, first) || count != 1 ||
        first == nullptr || first[0] == '\0' || first[0] == '-' || HostInputIsTerminal()) {
        Usage();
    }
    const std::string archive = first;
    ConsoleStart();
    std::string list;
    if (!HostReadInput(list)) {
        arcpack::Report("standard input", arcpack::FailureText());
        HostExit(1);
    }
    HostExit(arcpack::PackAll(archive.c_str(), list));
}
