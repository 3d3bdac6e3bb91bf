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
// reproducible. With exactAlone, a name equal to the pattern byte for byte
// is the only match.
std::vector<std::string> MatchingNames(const std::string& mask, const std::string& prefix,
                                       bool exactAlone) {
    std::vector<std::string> names;
    HostListing listing;
    if (!HostStartListing(listing, HostSearch.HostMatches ? mask : prefix)) {
        return names;
    }
    std::string pattern = mask.substr(prefix.size());
    std::string name;
    bool exact = false;
    while (HostNextEntry(listing, name)) {
        if (!HostSearch.HostMatches && exactAlone && name == pattern) {
            exact = true;
        }
        if (HostSearch.HostMatches || MaskMatches(pattern, name)) {
            names.push_back(name);
        }
    }
    HostEndListing(listing);
    if (exact) {
        names.assign(1, pattern);
    }
    if (!HostSearch.HostMatches) {
        std::sort(names.begin(), names.end());
    }
    return names;
}

std::string NameKey(std::string path) {
    if (HostSearch.NamesIgnoreCase) {
        for (char& c : path) {
            c = FoldCase(c);
        }
    }
    return path;
}

// One name may come by several spellings (a.wav, ./a.wav, sub/../a.wav): the
// identity of its folder, with the name, tells where the host gives one. A
// link or a second hard link is another name, with an output of its own, so
// it counts apart. The path text counts too, for a folder whose identity
// cannot be had.
bool SeenBefore(MatchedPaths& seen, const std::string& prefix, const std::string& name) {
    std::string folder;
    const bool newText = seen.Keys.insert("path " + NameKey(prefix + name)).second;
    const bool newEntry = !HostFileIdentity(prefix + ".", folder) ||
                          seen.Keys.insert("entry " + folder + "/" + NameKey(name)).second;
    return !newText || !newEntry;
}

bool EachMatch(const std::string& mask, MatchedPaths* seen,
               bool (*each)(const std::string& path)) {
    std::string prefix = MaskDirectoryPrefix(mask, HostSearch.PrefixEnds);
    std::vector<std::string> names = MatchingNames(mask, prefix, seen != nullptr);
    if (names.empty()) {
        ConsoleLine("No matches for \"" + mask + "\"");
        return false;
    }
    bool allDone = true;
    for (const std::string& name : names) {
        std::string path = prefix + name;
        if (seen != nullptr && SeenBefore(*seen, prefix, name)) {
            continue;
        }
        ConsoleLine(path);
        allDone = each(path) && allDone;
    }
    return allDone;
}

} // namespace

bool ForEachMatch(const std::string& mask, bool (*each)(const std::string& path)) {
    return EachMatch(mask, nullptr, each);
}

bool ForEachNewMatch(const std::string& mask, MatchedPaths& seen,
                     bool (*each)(const std::string& path)) {
    return EachMatch(mask, &seen, each);
}

} // namespace sound_host
