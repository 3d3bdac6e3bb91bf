#include "qvs_name.h"

#include <cstddef>

namespace qvs {

namespace {

// True when text ends with suffix, a lower-case text, in any ASCII case.
bool EndsWithFolded(const std::string& text, const char* suffix) {
    const std::string tail(suffix);
    if (text.size() < tail.size()) {
        return false;
    }
    const std::size_t start = text.size() - tail.size();
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (FoldCase(text[start + i]) != tail[i]) {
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

} // namespace qvs
