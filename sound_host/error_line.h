#pragma once

#include <string>

namespace sound_host {

// Writes FailureProgram ": " text LF to standard error, after the console
// text so far, so that a log of both streams keeps their order.
void ErrorLine(const std::string& text);

// The line that names what failed and the system's text of the error code:
// "tambrix: a.qvs.wav: No space left on device".
void CauseLine(const std::string& about, int code);

} // namespace sound_host
