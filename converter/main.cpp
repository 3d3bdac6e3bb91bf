#include "console.h"
#include "convert_matches.h"
#include "fatal.h"
#include "host.h"

#include <new>
#include <string>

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
    std::string mask;
    if (!HostFirstArgument(argc, argv, mask)) {
        ConsoleLine("Incorrect number of parameters.");
    } else {
        ConvertMatches(mask);
    }
    ConsoleFlush();
    return 0;
}
