/*
 * Writes single lines to standard error once the buffered console text is out; CauseLine adds the
 * host's text for a code and goes through ErrorLine.
 */
#include "error_line.h"

#include "console.h"
#include "fatal.h"
#include "host.h"

namespace sound_host {

void ErrorLine(const std::string& text) {
    ConsoleFlush();
    const std::string line = std::string(FailureProgram) + ": " + text + "\n";
    HostErrorWrite(line.data(), line.size());
}

void CauseLine(const std::string& about, int code) {
    char cause[512];
    HostErrorText(code, cause, sizeof cause);
    ErrorLine(about + ": " + cause);
}

} // namespace sound_host
