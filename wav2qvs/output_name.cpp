#include "output_name.h"

#include <cstddef>

namespace {

bool EndsWithFolded(const std::string& text, const char* suffix) {
    const std::string tail(suffix);
    if (text.size() < tail.size()) {
        return false;
    }
    const std::size_t start = text.size() - tail.size();
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = text[start + i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != tail[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string QvsOutputName(const std::string& path) {
    std::string name = path;
    if (EndsWithFolded(name, ".wav")) {
        name.resize(name.size() - 4);
    }
    if (!EndsWithFolded(name, ".qvs")) {
        name += ".qvs";
    }
    return name;
}

std::string TemporaryName(const std::string& output) {
    return output + ".tmp";
}

std::string BackupName(const std::string& output) {
    return output + ".bak";
}
