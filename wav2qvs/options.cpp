/*
 * Sorts the command line in one pass from left to right, collecting masks until an option or a bad
 * word settles the request.
 */
#include "options.h"

#include <iterator>

namespace wav2qvs {

const char* const HelpLines[] = {
    UsageLine,
    "Converts every WAV file each MASK matches into a QVS file beside it",
    "(a.qvs.wav gives a.qvs), keeping an original it replaces as a.qvs.bak.",
    "  --help     show this text",
    "  --version  show the version",
    "  --         every argument after it is a mask, also one starting with -",
};
// Counted here, where the array's length is known; the header declares it without one.
const std::size_t HelpLineCount = std::size(HelpLines);

Options ReadOptions(const std::vector<std::string>& arguments) {
    Options options;
    bool optionsEnded = false;
    for (const std::string& word : arguments) {
        // An empty word counts as a mask, while a lone "-" ends up as an unknown option.
        if (optionsEnded || word.empty() || word[0] != '-') {
            options.Masks.push_back(word);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (word == "--help" || word == "--version") {
            options.What = word == "--help" ? Request::Help : Request::Version;
            return options;
        } else {
            // What keeps its default, BadCommandLine.
            options.Unknown = word;
            return options;
        }
    }
    // A lone "--" leaves no masks, so it too is a bad command line.
    options.What = options.Masks.empty() ? Request::BadCommandLine : Request::Convert;
    return options;
}

} // namespace wav2qvs
