#pragma once
// The end of a run that reached its end.

// Writes out the buffered console text and ends the process with status 0,
// or with the report when that write fails.
[[noreturn]] void FinishRun();
