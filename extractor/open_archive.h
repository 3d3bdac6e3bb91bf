#pragma once
// Opening the archive named on the command line.

#include "file_layer.h"

extern FileHandle ArchiveFile;

// argument is the first command-line argument, or null when there is none.
// True when it names a file that was opened as ArchiveFile. Prints nothing
// and leaves IoResult at 0 either way.
bool OpenArchive(const char* argument);
