/*
 * Turns a word into one argument of a command line, leaving it bare for a POSIX shell only when
 * each character is on the allow-list below.
 */
#include "shell_quote.h"

#include <cstring>

namespace sound_host {

namespace {

bool PlainInPosixShells(char c) {
    // strchr also matches the terminating zero of its set, so '\0' is ruled out first.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("%+,-./:=@_", c) != nullptr);
}

} // namespace

std::string ShellQuote(const std::string& word, ShellQuoting how) {
    if (how == ShellQuoting::Cmd) {
        return "\"" + word + "\"";
    }
    // An empty word must become '', as bare it would vanish from the command line.
    bool plain = !word.empty();
    for (char c : word) {
        plain = plain && PlainInPosixShells(c);
    }
    if (plain) {
        return word;
    }
    std::string quoted = "'";
    for (char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

} // namespace sound_host
