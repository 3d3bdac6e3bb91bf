#pragma once

#include <string>

namespace wav2qvs {

// Converts the WAV file path into the QVS file beside it (QvsOutputName),
// printing at most one indented line, or for a written file whose samples
// were converted that line and at most one more. True when the QVS file was
// written.
bool ConvertWave(const std::string& path);

// Starts a batch: no output written in it yet. A later file of the batch
// whose output one before it wrote is refused ("  same output as an earlier
// file: NAME"), rather than taking that output for an original.
void StartBatch();

} // namespace wav2qvs
