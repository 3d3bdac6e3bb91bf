#include "command_line.h"

namespace archive_host {

std::vector<std::string> SplitCommandLine(const char* line) {
    std::vector<std::string> arguments;
    std::string current;
    // A quote starts an argument even when its partner follows at once, so
    // "" is an empty argument rather than nothing.
    bool inArgument = false;
    bool quoted = false;
    for (; *line != '\0'; ++line) {
        const auto code = static_cast<unsigned char>(*line);
        if (*line == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (code <= 32 && !quoted) {
            if (inArgument) {
                arguments.push_back(current);
                current.clear();
                inArgument = false;
            }
        } else {
            current += *line;
            inArgument = true;
        }
    }
    if (inArgument) {
        arguments.push_back(current);
    }
    return arguments;
}

} // namespace archive_host
