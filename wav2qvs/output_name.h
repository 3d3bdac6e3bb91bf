#pragma once

#include <cstdint>
#include <string>

namespace wav2qvs {

// Where the output is written before it takes its name: beside it, named
// after it and number, "a.qvs.k3x9q2mf.tmp". Each number gives another name,
// so that a file left by a run that was killed outright blocks no later one.
std::string TemporaryName(const std::string& output, std::uint64_t number);

// How many temporary names a conversion tries when the name is taken.
constexpr int TemporaryNameTries = 8;

// Where the first original of that name is kept.
std::string BackupName(const std::string& output);

} // namespace wav2qvs
