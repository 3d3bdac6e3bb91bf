#pragma once

#include <string>
#include <vector>

namespace wav2qvs {

// Converts the files every mask matches, mask after mask, each file once
// however many masks match it, in one batch (StartBatch). True when every
// mask matched something and every file was written or found unchanged.
bool ConvertMasks(const std::vector<std::string>& masks);

} // namespace wav2qvs
