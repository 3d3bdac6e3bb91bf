#pragma once
// The list of members on standard input: one name a line, in archive order.

#include <string>
#include <string_view>
#include <vector>

namespace arcpack {

struct MemberList {
    // Views into the bytes read, or into Decoded.
    std::vector<std::string_view> Names;
    std::string Decoded; // UTF-16 lists, as UTF-8
    // The list began with a byte-order mark, so its names are UTF-8 text
    // (from UTF-8 or UTF-16) rather than the host's own bytes.
    bool Unicode = false;
    // The extractor's report of the failure that ended its run ("Runtime
    // error NNN at XXXX:XXXX."), when the list holds one: it lists only
    // the members before that failure. Never a name.
    std::string_view FailedExtraction;
};

// Splits the list at LF, dropping the CR before one and at the very end;
// lines of nothing but blanks and tabs are skipped, a line in the
// extractor's announcement form stands for the name it announces, and the
// first line in the form of its failure report is kept apart. A list
// that starts with the byte-order mark of UTF-8 or UTF-16 (either order) is
// read as that. False for UTF-16 that does not decode. The names stay valid
// as long as bytes and list do.
bool ReadList(std::string_view bytes, MemberList& list);

// The NAME of "Extracting NAME @ OFFSET, size SIZE...", or the line itself
// when it is not of that form.
std::string_view AnnouncedName(std::string_view line);

// True for the extractor's failure report, "Runtime error NNN at XXXX:XXXX."
// (three decimal digits, then two groups of four upper-case hexadecimal).
bool IsFailureReport(std::string_view line);

} // namespace arcpack
