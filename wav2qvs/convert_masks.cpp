/*
 * Runs all masks as one batch that shares a single record of matched paths.
 */
#include "convert_masks.h"

#include "convert_wave.h"
#include "for_each_match.h"

namespace wav2qvs {

using namespace sound_host;

bool ConvertMasks(const std::vector<std::string>& masks) {
    StartBatch();
    MatchedPaths seen;
    bool allWritten = true;
    for (const std::string& mask : masks) {
        // The call stands before &&, so an earlier failure never skips a later mask.
        allWritten = ForEachNewMatch(mask, seen, ConvertWave) && allWritten;
    }
    return allWritten;
}

} // namespace wav2qvs
