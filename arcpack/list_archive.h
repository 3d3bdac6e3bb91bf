#pragma once
// arcpack --list: an archive's members as a list that arcpack takes back,
// and what the extractor would refuse of them.

namespace arcpack {

// Prints a line "NAME @ OFFSET, size SIZE" for each member of the archive
// at path (command-line text), in directory order, as the extractor would
// name it, and on standard error a line for each member the extractor would
// refuse or a line cannot stand for, and for a directory that is not well
// formed. Reads the directory a piece at a time, never more of it than the
// archive holds. Returns the exit status: 0 when there was nothing to say
// on standard error, 1 otherwise.
int ListArchive(const char* path);

} // namespace arcpack
