/*
 * Takes one archive name from the command line and the member list from standard input, then exits
 * with what PackAll returns. Wrong usage exits with 2, a list that cannot be read with 1.
 */
#include "console.h"
#include "packer_host.h"
#include "pack_all.h"

#include <string>

namespace {

[[noreturn]] void Usage() {
    constexpr char Line[] = "usage: packer ARCHIVE < LIST   (one member's name a line)\n";
    // The terminator is left out of the count.
    HostErrorWrite(Line, sizeof Line - 1, false);
    HostExit(2);
}

} // namespace

int main(int argc, char** argv) {
    HostStart();
    std::string archive;
    int count = 0;
    // A forgotten `<` must not wait in silence for a list typed by hand.
    if (!HostArguments(argc, argv, archive, count) || count != 1 || archive.empty() ||
        archive[0] == '-' || HostInputIsTerminal()) {
        Usage();
    }
    ConsoleStart();
    std::string list;
    if (!HostReadInput(list)) {
        Report("standard input", HostFailureText());
        HostExit(1);
    }
    HostExit(PackAll(archive.c_str(), list));
}
