/*
 * Turns the command line into one of two jobs, listing an archive or packing a new one, and the
 * job's result into the exit status. The options are read first, and --help and --version answer
 * and exit as soon as they are reached. What is left must be a single archive name, which goes to
 * ListArchive, or to PackAll together with the whole of standard input. Status 2 means a command
 * line that was not understood, 1 a failure.
 */
#include "console.h"
#include "host.h"
#include "list_archive.h"
#include "pack_all.h"

#include <string>
#include <vector>

namespace {

using namespace archive_host;

// Kept without line ends, because the same lines go out with LF on standard error and with CR LF
// on standard output.
constexpr const char* UsageLines[] = {
    "usage: arcpack ARCHIVE < LIST   (one member's name a line)",
    "       arcpack --list ARCHIVE   (its members, as such a list)",
    "       arcpack --help | --version",
};

// The usage lines, with the line end of the stream they go to.
std::string Usage(const char* end) {
    std::string text;
    for (const char* line : UsageLines) {
        text += std::string(line) + end;
    }
    return text;
}

[[noreturn]] void BadCommandLine() {
    const std::string text = Usage("\n");
    HostErrorWrite(text.data(), text.size(), TextFrom::Archive);
    HostExit(2);
}

// Text on standard output, with CR LF as every line there ends; status 0.
[[noreturn]] void Answer(const std::string& text) {
    ConsoleStart();
    // The flush counts too: output still held in a buffer can fail only there, and status 0 must
    // mean that the text went out.
    if (ConsolePut(text.data(), text.size()) != 0 || ConsoleFlush() != 0) {
        arcpack::Report("standard output", arcpack::FailureText());
        HostExit(1);
    }
    HostExit(0);
}

std::string Help() {
    const bool windows = HostNameRules == archive::NameRules::Windows;
    return Usage("\r\n") +
           "\r\n"
           "Packs the files that LIST names, in its order, into the new file ARCHIVE,\r\n"
           "which must not exist. LIST is what extractor or arcpack --list prints.\r\n"
           "--list prints one line per member, NAME @ OFFSET, size SIZE, and says on\r\n"
           "standard error what extractor would refuse. -- ends the options.\r\n" +
           (windows ? "More in arcpack.txt.\r\n" : "More in arcpack(1).\r\n");
}

} // namespace

int main(int argc, char** argv) {
    HostStart(Ending::RemoveArchive);
    std::vector<std::string> arguments;
    if (!HostArgumentList(argc, argv, SplitRule::System, arguments)) {
        BadCommandLine();
    }
    bool listing = false;
    std::size_t at = 0;
    // Stops at the first argument without a leading '-', so options come before the archive; a
    // lone "-" is refused as an unknown option.
    for (; at < arguments.size() && arguments[at].starts_with('-'); ++at) {
        const std::string& option = arguments[at];
        if (option == "--") {
            // The break skips the loop's own ++at, so "--" is stepped over here: "--list -- -old"
            // leaves at on 2, the archive "-old". As at never passes size(), the subtraction below
            // cannot wrap.
            ++at;
            break;
        }
        if (option == "--help") {
            Answer(Help());
        }
        if (option == "--version") {
            Answer("arcpack " ARCPACK_VERSION "\r\n");
        }
        if (option != "--list") {
            BadCommandLine();
        }
        listing = true;
    }
    // One archive, never an empty name; a forgotten `<` must not wait in
    // silence for a list typed by hand.
    if (arguments.size() - at != 1 || arguments[at].empty() ||
        (!listing && HostInputIsTerminal())) {
        BadCommandLine();
    }
    const std::string archive = arguments[at];
    ConsoleStart();
    if (listing) {
        HostExit(arcpack::ListArchive(archive.c_str()));
    }
    // Must outlive the PackAll call, which keeps views into these bytes as the members' names.
    std::string list;
    if (!HostReadInput(list)) {
        arcpack::Report("standard input", arcpack::FailureText());
        HostExit(1);
    }
    HostExit(arcpack::PackAll(archive.c_str(), list));
}
