#pragma once
// The names of QVS files, as the family's programs and the page give them.

#include <string>

namespace qvs {

// An ASCII letter in lower case, any other byte as it is: the case the
// family's name comparisons ignore.
inline char FoldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The QVS file a WAV file becomes, beside it: the name less a final ".wav",
// then ".qvs" unless it ends so by then (both in any case). a.qvs.wav gives
// a.qvs, the name tambrix took it from; b.wav gives b.qvs; c.snd c.snd.qvs.
std::string QvsOutputName(const std::string& path);

} // namespace qvs
