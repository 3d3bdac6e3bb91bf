#include "output_name.h"

#include <cstddef>

namespace wav2qvs {

std::string TemporaryName(const std::string& output, std::uint64_t number) {
    // Mixed (splitmix64's finaliser), so that numbers a step apart give
    // names that differ throughout.
    std::uint64_t mixed = number + 0x9e3779b97f4a7c15u;
    mixed = (mixed ^ (mixed >> 30)) * 0xbf58476d1ce4e5b9u;
    mixed = (mixed ^ (mixed >> 27)) * 0x94d049bb133111ebu;
    mixed ^= mixed >> 31;
    // Lower case only: the same name on a system that folds case.
    constexpr char Digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = output + ".";
    // Takes base-36 digits from the least significant up: a mixed value of 38 would give
    // "21000000".
    for (int i = 0; i < 8; ++i) {
        name += Digits[mixed % 36];
        mixed /= 36;
    }
    return name + ".tmp";
}

std::string BackupName(const std::string& output) {
    return output + ".bak";
}

} // namespace wav2qvs
