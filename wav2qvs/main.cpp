#include "console.h"
#include "convert_wave.h"
#include "fatal.h"
#include "for_each_match.h"
#include "host.h"
#include "progress.h"

#include <new>
#include <string>

using namespace sound_host;
using namespace wav2qvs;

namespace {

void OutOfMemory() {
    FailRun(FailureKind::OutOfMemory, 0);
}

constexpr char Usage[] = "usage: wav2qvs MASK\n";

} // namespace

int main(int argc, char** argv) {
    FailureProgram = "wav2qvs";
    HostStart(argc > 0 ? argv[0] : "wav2qvs");
    std::set_new_handler(OutOfMemory);
    ConsoleStart();
    ProgressStart();
    std::string mask;
    if (!HostFirstArgument(argc, argv, mask)) {
        HostErrorWrite(Usage, sizeof Usage - 1);
        return 2;
    }
    StartBatch();
    const bool allWritten = ForEachMatch(mask, ConvertWave);
    ConsoleFlush();
    return allWritten ? 0 : 1;
}
