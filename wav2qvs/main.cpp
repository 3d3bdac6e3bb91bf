/*
 * Runs the command line tool: it starts the host, console and progress services, reads the options
 * and carries out the one request they hold. The exit status is 0 on success, 1 when ConvertMasks
 * returns false and 2 for a bad command line.
 */
#include "console.h"
#include "convert_masks.h"
#include "error_line.h"
#include "fatal.h"
#include "host.h"
#include "options.h"
#include "progress.h"

#include <new>
#include <string>

using namespace sound_host;
using namespace wav2qvs;

namespace {

// When a new handler returns, operator new tries again and calls it again on failure, for nothrow
// allocations too.
void OutOfMemory() {
    FailRun(FailureKind::OutOfMemory, 0);
}

} // namespace

int main(int argc, char** argv) {
    FailureProgram = "wav2qvs";
    HostStart(argc > 0 ? argv[0] : "wav2qvs");
    std::set_new_handler(OutOfMemory);
    ConsoleStart();
    ProgressStart();
    const Options options = ReadOptions(HostArguments(argc, argv));
    int status = 0;
    switch (options.What) {
    case Request::Help:
        for (std::size_t i = 0; i < HelpLineCount; ++i) {
            ConsoleLine(HelpLines[i]);
        }
        break;
    case Request::Version:
        ConsoleLine(std::string("wav2qvs ") + QVS_TOOLS_VERSION);
        break;
    case Request::BadCommandLine: {
        // Unknown is empty when no mask was given; the usage line then stands alone.
        if (!options.Unknown.empty()) {
            ErrorLine("unknown option " + options.Unknown);
        }
        const std::string usage = std::string(UsageLine) + "\n";
        HostErrorWrite(usage.data(), usage.size());
        return 2;
    }
    case Request::Convert:
        status = ConvertMasks(options.Masks) ? 0 : 1;
        break;
    }
    ConsoleFlush();
    return status;
}
