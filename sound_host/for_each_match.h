#pragma once

#include <set>
#include <string>

namespace sound_host {

// The batch loop both sound programs run: every file that mask matches, in
// the host's order (byte order where the driver sorts), gets its path line
// (the mask's directory prefix and the name), then each(path), which prints
// at most one indented line and tells whether the file was done. A mask that
// matches nothing gets the line No matches for "MASK". True when something
// matched and each call returned true.
bool ForEachMatch(const std::string& mask, bool (*each)(const std::string& path));

// The files the masks of one run have handed out: each path in the form the
// host compares names in (ASCII letters folded where names ignore case), and
// the identity of the file it names where the host gives one.
struct MatchedPaths {
    std::set<std::string> Keys;
};

// ForEachMatch for one of several masks, in the run that seen belongs to: a
// name an earlier mask (or this one) handed out, by this path or another
// spelling of it (./a.wav, sub/../a.wav for a.wav), gets no line and no
// call; a link to it is a name of its own,
// and where the driver matches, a file whose name is the mask's last
// component exactly is the one match, since POSIX names may hold '*' and
// '?'. True when something matched and each call returned true.
bool ForEachNewMatch(const std::string& mask, MatchedPaths& seen,
                     bool (*each)(const std::string& path));

} // namespace sound_host
