/*
 * The flush comes first, so its failure can still replace status 0.
 */
#include "finish_run.h"

#include "check_io.h"
#include "console.h"
#include "file_layer.h"

void FinishRun() {
    IoResult = ConsoleFlush();
    CheckIo("0001:00E0");
    HostEndProcess(0);
}
