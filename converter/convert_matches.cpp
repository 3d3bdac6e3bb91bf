#include "convert_matches.h"

#include "console.h"
#include "convert_file.h"
#include "fatal.h"
#include "for_each_match.h"
#include "read_sound_header.h"

namespace tambrix {

using namespace qvs;
using namespace sound_host;

namespace {

// Opens path for reading only.
bool OpenSoundFile(HostFile& file, const std::string& path) {
    return HostOpenRead(file, path);
}

// Every failure is told in its line and leaves the exit status alone.
bool ConvertOne(const std::string& path) {
    HostFile file;
    if (!OpenSoundFile(file, path)) {
        ConsoleLine("  not accessible");
        return true;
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
    return true;
}

} // namespace

void ConvertMatches(const std::string& mask) {
    ForEachMatch(mask, ConvertOne);
}

} // namespace tambrix
