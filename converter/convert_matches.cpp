#include "convert_matches.h"

#include "console.h"
#include "convert_file.h"
#include "fatal.h"
#include "mask.h"
#include "sound_header.h"

#include <algorithm>
#include <vector>

namespace {

// The listing comes in no fixed order; sorting the names makes a run
// reproducible.
std::vector<std::string> MatchingNames(const std::string& directory, const std::string& pattern) {
    std::vector<std::string> names;
    HostListing listing;
    if (!HostStartListing(listing, directory)) {
        return names;
    }
    std::string name;
    while (HostNextEntry(listing, name)) {
        if (MaskMatches(pattern, name)) {
            names.push_back(name);
        }
    }
    HostEndListing(listing);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

bool OpenSoundFile(HostFile& file, const std::string& path) {
    return HostOpenRead(file, path);
}

void ConvertMatches(const std::string& mask) {
    std::string prefix = MaskDirectoryPrefix(mask);
    std::vector<std::string> names = MatchingNames(prefix, mask.substr(prefix.size()));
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
