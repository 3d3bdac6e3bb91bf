#include "command_line.h"

namespace sound_host {

std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> arguments;
    std::string current;
    // A quote starts an argument even when nothing stands between it and its
    // partner, so "" is an empty argument rather than nothing.
    bool inArgument = false;
    bool quoted = false;
    for (char c : line) {
        auto code = static_cast<unsigned char>(c);
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (code >= 1 && code <= 32 && !quoted) {
            if (inArgument) {
                arguments.push_back(current);
                current.clear();
                inArgument = false;
            }
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) {
        arguments.push_back(current);
    }
    return arguments;
}

} // namespace sound_host
