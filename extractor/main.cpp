/*
 * Runs the extractor: host and console setup, one extraction, then the flushing exit.
 */
#include "check_io.h"
#include "console.h"
#include "extract_all.h"
#include "file_layer.h"

int main(int argc, char** argv) {
    HostStart(ConsoleFlushFromInterrupt);
    ConsoleStart();
    ExtractAll(HostFirstArgument(argc, argv));
    FinishRun();
}
