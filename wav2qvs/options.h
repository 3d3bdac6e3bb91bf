#pragma once

#include <string>
#include <vector>

namespace wav2qvs {

enum class Request { Convert, Help, Version, BadCommandLine };

// What the command line asks for: the masks to convert, in order, or the
// help text, the version, or (a word that starts with '-' and is no option,
// or no mask at all) the usage line.
struct Options {
    Request What = Request::BadCommandLine;
    std::vector<std::string> Masks;
    // The word that is no option, empty when the masks were missing.
    std::string Unknown;
};

// Reads the arguments after the program's name. --help and --version are
// the options, anywhere before "--", after which every word is a mask; the
// first option or bad word decides.
Options ReadOptions(const std::vector<std::string>& arguments);

// Standard error's line for a bad command line; the help text's first one.
inline constexpr char UsageLine[] = "usage: wav2qvs [--] MASK...";

// The lines of --help, without their line ends.
extern const char* const HelpLines[];
extern const std::size_t HelpLineCount;

} // namespace wav2qvs
