#include "open_archive.h"

#include "check_io.h"

FileHandle ArchiveFile{};

bool OpenArchive(const char* argument) {
    // An empty argument is no argument: it would otherwise name standard input.
    if (argument == nullptr || argument[0] == '\0') {
        return false;
    }
    // Read-only: the archive is never written, and a file that may not be
    // written is still extracted.
    const int code = HostOpen(argument, ArchiveFile);
    IoResult = 0;
    return code == 0;
}
