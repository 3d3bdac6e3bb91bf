/*
 * Builds the one-line advice for surplus arguments, keeping the first argument's directory but
 * widening its name.
 */
#include "argument_note.h"

#include "mask.h"
#include "shell_quote.h"

namespace tambrix {

using namespace sound_host;

std::string ArgumentNote(const std::string& first, ShellQuoting how) {
    std::string mask = first;
    if (first.find_first_of("*?") == std::string::npos) {
        const std::string prefix = MaskDirectoryPrefix(first, HostSearch.PrefixEnds);
        const std::string name = first.substr(prefix.size());
        const std::size_t dot = name.rfind('.');
        mask = prefix + "*" + (dot == std::string::npos || dot == 0 ? "" : name.substr(dot));
    }
    return "only the first argument is used; quote the mask: tambrix " + ShellQuote(mask, how);
}

} // namespace tambrix
