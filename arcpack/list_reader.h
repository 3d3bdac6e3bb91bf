#pragma once
// The list of members on standard input: one name a line, in archive order.

#include <cstddef>
#include <cstdint>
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
    // Why the list was refused whole, and the line where, counted from 1;
    // 0 when the problem is the list's as a whole.
    const char* Problem = nullptr;
    std::size_t ProblemLine = 0;
};

// Splits the list at LF, dropping the CR before one and at the very end;
// lines of nothing but blanks and tabs are skipped, a line in the
// extractor's announcement form or in the form arcpack --list prints stands
// for its name (LineName), and the first line in the form of the
// extractor's failure report is kept apart. A list that starts with the
// byte-order mark of UTF-8 or UTF-16 (either order) is read as that. False,
// with Problem set, for UTF-16 that does not decode and for what a list of
// names never holds but lists that went wrong do: a byte-order mark at the
// start of a later line (two lists joined; inside a line its bytes are a
// name's letters in a code page), a zero byte (UTF-16 without its mark), a CR
// that ends no line (CR-only line ends). The names stay valid as long as
// bytes and list do.
bool ReadList(std::string_view bytes, MemberList& list);

// The name a line stands for: that of an announcement, else that of a
// listed line, else the line itself.
std::string_view LineName(std::string_view line);

// The NAME of "Extracting NAME @ OFFSET, size SIZE...", or the line itself
// when it is not of that form.
std::string_view AnnouncedName(std::string_view line);

// The NAME of "NAME @ OFFSET, size SIZE", as arcpack --list prints it: the
// line without its last " @ " and what follows, when what follows is
// exactly two numbers in the extractor's format (no leading zeros, a minus
// sign only before a digit other than 0) joined by ", size "; otherwise the
// line itself. Only that ending goes, once, so a name may hold " @ ", and a
// name that itself ends so keeps it when one more such ending follows.
std::string_view ListedName(std::string_view line);

// The line arcpack --list prints for a member, without its line end; for a
// name that starts with a byte-order mark's bytes, the extractor's line
// instead, which a list reads alike.
std::string ListLine(std::string_view name, std::int32_t offset, std::int32_t size);

// True for the extractor's failure report, "Runtime error NNN at XXXX:XXXX."
// (three decimal digits, then two groups of four upper-case hexadecimal).
bool IsFailureReport(std::string_view line);

} // namespace arcpack
