#include "console.h"
#include "extract_all.h"
#include "file_layer.h"
#include "finish_run.h"
#include "open_archive.h"

int main(int argc, char** argv) {
    HostStart(ConsoleFlushFromInterrupt);
    ConsoleStart();
    // Arguments come split by the shell; the first is used as it stands.
    if (OpenArchive(argc > 1 ? argv[1] : nullptr)) {
        ExtractAll();
    }
    FinishRun();
}
