#include "console.h"
#include "extract_all.h"
#include "file_layer.h"
#include "finish_run.h"
#include "open_archive.h"

int main(int argc, char** argv) {
    HostStart(ConsoleFlushFromInterrupt);
    ConsoleStart();
    if (OpenArchive(HostFirstArgument(argc, argv))) {
        ExtractAll();
    }
    FinishRun();
}
