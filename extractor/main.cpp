/*
 * Starts the host and the console, gets the argument count and first argument, passes both to the
 * extraction and leaves through FinishRun, which does not return.
 */
#include "check_io.h"
#include "console.h"
#include "extract_all.h"
#include "host.h"

int main(int argc, char** argv) {
    using namespace archive_host;
    HostStart(Ending::Status255, ConsoleFlushFromInterrupt);
    ConsoleStart();
    int count = 0;
    const char* first = nullptr;
    HostArguments(argc, argv, SplitRule::QuotesOnly, count, first);
    extractor::ExtractAll(first, count);
    extractor::FinishRun();
}
