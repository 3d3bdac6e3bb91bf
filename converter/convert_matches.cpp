#include "convert_matches.h"

#include "console.h"
#include "convert_file.h"
#include "fatal.h"
#include "mask.h"
#include "read_sound_header.h"

#include <algorithm>
#include <vector>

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

bool OpenSoundFile(HostFile& file, const std::string& path) {
    return HostOpenRead(file, path);
}

void ConvertMatches(const std::string& mask) {
    std::string prefix = MaskDirectoryPrefix(mask, HostSearch.PrefixEnds);
    std::vector<std::string> names = MatchingNames(mask, prefix);
    if (names.empty()) {
        ConsoleLine("No matches for \"" + mask + "\"");
        return;
    }
    for (const std::string& name : names) {
        std::string path = prefix + name;
        ConsoleLine(path);
        HostFile file;
        if (!OpenSoundFile(file, path)) {
            ConsoleLine("  not accessible");
            continue;
        }
        SoundHeader header{};
        if (!ReadSoundHeader(file, header)) {
            ConsoleLine("  not a valid QVS file");
        } else {
            ConvertFile(file, path, header);
        }
        if (!HostClose(file)) {
            FailRun(FailureKind::InputOutput, HostLastError());
        }
    }
}
