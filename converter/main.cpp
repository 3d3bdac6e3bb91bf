#include "console.h"
#include "convert_matches.h"
#include "fatal.h"
#include "host.h"

#include <new>

namespace {

void OutOfMemory() {
    FailRun(FailureKind::OutOfMemory, 0);
}

} // namespace

int main(int argc, char** argv) {
    HostSetProgramName(argc > 0 ? argv[0] : "tambrix");
    std::set_new_handler(OutOfMemory);
    if (argc < 2) {
        ConsoleLine("Incorrect number of parameters.");
    } else {
        ConvertMatches(argv[1]);
    }
    ConsoleFlush();
    return 0;
}
