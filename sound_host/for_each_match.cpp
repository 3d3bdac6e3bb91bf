#include "for_each_match.h"

#include "console.h"
#include "host.h"
#include "mask.h"

#include <algorithm>
#include <vector>

namespace sound_host {

namespace {

// A host with its own search matches and orders the names itself. A plain
// directory listing comes in no fixed order; sorting the names makes a run
// reproducible.
std::vector<std::string> MatchingNames(const std::string& mask, const std::string& prefix) {
    std::vector<std::string> names;
    HostListing listing;
    if (!HostStartListing(listing, HostSearch.HostMatches ? mask : prefix)) {
        return names;
    }
    std::string pattern = mask.substr(prefix.size());
    std::string name;
    while (HostNextEntry(listing, name)) {
        if (HostSearch.HostMatches || MaskMatches(pattern, name)) {
            names.push_back(name);
        }
    }
    HostEndListing(listing);
    if (!HostSearch.HostMatches) {
        std::sort(names.begin(), names.end());
    }
    return names;
}

} // namespace

bool ForEachMatch(const std::string& mask, bool (*each)(const std::string& path)) {
    std::string prefix = MaskDirectoryPrefix(mask, HostSearch.PrefixEnds);
    std::vector<std::string> names = MatchingNames(mask, prefix);
    if (names.empty()) {
        ConsoleLine("No matches for \"" + mask + "\"");
        return false;
    }
    bool allDone = true;
    for (const std::string& name : names) {
        std::string path = prefix + name;
        ConsoleLine(path);
        allDone = each(path) && allDone;
    }
    return allDone;
}

} // namespace sound_host
