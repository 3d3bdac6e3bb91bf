/*
 * Loads the header and judges it against the file's length, separating unsuitable files from
 * failing input.
 */
#include "read_sound_header.h"

#include "fatal.h"

namespace tambrix {

using namespace qvs;
using namespace sound_host;

bool ReadSoundHeader(HostFile file, SoundHeader& header) {
    std::uint8_t bytes[SoundHeaderSize];
    std::uint64_t got = 0;
    if (!HostRead(file, bytes, sizeof bytes, got)) {
        FailRun(FailureKind::InputOutput, HostLastError());
    }
    // Too few bytes make the file invalid without ending the run; header is then left untouched.
    if (got < sizeof bytes) {
        return false;
    }
    header = ParseSoundHeader(bytes);
    std::int64_t length = 0;
    if (!HostFileLength(file, length)) {
        FailRun(FailureKind::InputOutput, HostLastError());
    }
    return IsValidSoundHeader(header, length);
}

} // namespace tambrix
