#include "conversion_hint.h"

#include "output_name.h"
#include "shell_quote.h"

namespace wav2qvs {

using namespace sound_host;

std::string ConversionCommand(const std::string& path, const std::string& options,
                              ShellQuoting how) {
    const bool cmd = how == ShellQuoting::Cmd;
    // sox and mv would take a leading '-' for an option.
    const std::string name = path.compare(0, 1, "-") == 0 ? (cmd ? ".\\" : "./") + path : path;
    const bool wav = EndsWithFolded(name, ".wav");
    // sox tells a file's type by its extension.
    const std::string temporary =
        wav ? name.substr(0, name.size() - 4) + ".tmp" + name.substr(name.size() - 4)
            : name + ".tmp.wav";
    const std::string quotedName = ShellQuote(name, how);
    const std::string quotedTemporary = ShellQuote(temporary, how);
    return "sox " + std::string(wav ? "" : "-t wav ") + quotedName + " " + options + " " +
           quotedTemporary + " && " + (cmd ? "move /y " : "mv ") + quotedTemporary + " " +
           quotedName;
}

} // namespace wav2qvs
