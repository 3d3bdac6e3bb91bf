#include "argument_note.h"
#include "console.h"
#include "convert_matches.h"
#include "error_line.h"
#include "fatal.h"
#include "host.h"

#include <new>
#include <string>
#include <vector>

using namespace sound_host;
using namespace tambrix;

namespace {

void OutOfMemory() {
    FailRun(FailureKind::OutOfMemory, 0);
}

} // namespace

int main(int argc, char** argv) {
    HostStart(argc > 0 ? argv[0] : "tambrix");
    std::set_new_handler(OutOfMemory);
    ConsoleStart();
    const std::vector<std::string> arguments = HostArguments(argc, argv);
    if (arguments.empty()) {
        ConsoleLine("Incorrect number of parameters.");
    } else {
        // A shell that expanded an unquoted mask hands over its names: only
        // the first is converted, and the run says why the rest are not.
        if (arguments.size() > 1) {
            ErrorLine(ArgumentNote(arguments[0], HostShell));
        }
        ConvertMatches(arguments[0]);
    }
    ConsoleFlush();
    return 0;
}
