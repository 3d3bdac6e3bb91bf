/*
 * Turns 8-bit text into UTF-16 and back, measuring each result with one system call and filling it
 * with a second. AnsiFromUtf8 and WriteConsoleUtf8 add the new bytes to a held string, convert its
 * complete part and keep the cut-off tail. Each has one such string for the whole process, so the
 * pieces of a text must come in order. WriteConsoleAnsi keeps its state with the caller and works
 * in fixed arrays on the stack.
 */
#include "wide_text_windows.h"

#include <cwchar>

namespace archive_host {

std::string CommandLineUtf8() {
    const wchar_t* line = GetCommandLineW();
    const int length = static_cast<int>(std::wcslen(line));
    std::string text;
    // The conversion call treats a length of 0 as an error, so an empty line returns early.
    if (length == 0) {
        return text;
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, line, length, nullptr, 0, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, line, length, text.data(), n, nullptr, nullptr);
    return text;
}

bool WideName(const char* name, UINT codePage, std::wstring& wide) {
    // A length of -1 takes in the terminator: "ab" gives n = 3, and an empty name gives 1 and
    // succeeds.
    const int n = MultiByteToWideChar(codePage, 0, name, -1, nullptr, 0);
    if (n <= 0) {
        return false;
    }
    wide.resize(static_cast<std::size_t>(n));
    if (MultiByteToWideChar(codePage, 0, name, -1, wide.data(), n) != n) {
        return false;
    }
    wide.resize(static_cast<std::size_t>(n - 1));
    return true;
}

namespace {

std::wstring WideFromUtf8(const char* text, std::size_t count) {
    std::wstring wide;
    if (count == 0) {
        return wide;
    }
    const int length = static_cast<int>(count);
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
    wide.resize(static_cast<std::size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, text, length, wide.data(), n);
    return wide;
}

// The length of text without an incomplete UTF-8 sequence at its end.
std::size_t CompleteUtf8(const std::string& text) {
    const std::size_t size = text.size();
    // Three bytes back are enough, since a cut sequence has at most three. For "a" E2 82, the
    // second step back finds E2, which needs 3 bytes and has 2, so 1 is returned.
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(text[size - back]);
        if ((byte & 0xC0) == 0x80) {
            continue;
        }
        const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return needed > back ? size - back : size;
    }
    // A whole four-byte character ends up here, and so do stray continuation bytes, which are
    // passed on instead of held.
    return size;
}

std::string HeldUtf8;
// The same for text that goes out redirected.
std::string HeldAnsiUtf8;

bool WriteWide(HANDLE console, const wchar_t* text, DWORD count) {
    while (count > 0) {
        DWORD written = 0;
        if (!WriteConsoleW(console, text, count, &written, nullptr)) {
            return false;
        }
        // Success with nothing written would loop forever, so it becomes an error that the caller
        // can read.
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        text += written;
        count -= written;
    }
    return true;
}

} // namespace

std::string AnsiFromUtf8(const char* text, std::size_t count) {
    HeldAnsiUtf8.append(text, count);
    const std::size_t complete = CompleteUtf8(HeldAnsiUtf8);
    const std::wstring wide = WideFromUtf8(HeldAnsiUtf8.data(), complete);
    HeldAnsiUtf8.erase(0, complete);
    std::string ansi;
    if (wide.empty()) {
        return ansi;
    }
    const int length = static_cast<int>(wide.size());
    // UTF-8 and a few other code pages take no flags.
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    int n = WideCharToMultiByte(CP_ACP, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (n == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
        flags = 0;
        // The measuring call settles the flags; the filling call must use the same ones for n to
        // fit.
        n = WideCharToMultiByte(CP_ACP, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
    }
    ansi.resize(static_cast<std::size_t>(n));
    WideCharToMultiByte(CP_ACP, flags, wide.data(), length, ansi.data(), n, nullptr, nullptr);
    return ansi;
}

bool WriteConsoleUtf8(HANDLE console, const char* text, std::size_t count) {
    HeldUtf8.append(text, count);
    const std::size_t complete = CompleteUtf8(HeldUtf8);
    const std::wstring wide = WideFromUtf8(HeldUtf8.data(), complete);
    HeldUtf8.erase(0, complete);
    return WriteWide(console, wide.data(), static_cast<DWORD>(wide.size()));
}

bool WriteConsoleAnsi(HANDLE console, HeldLeadByte& held, const char* text, std::size_t count) {
    constexpr std::size_t Piece = 128;
    // The extra place is for a held lead byte ahead of a full piece.
    char bytes[Piece + 1];
    wchar_t wide[Piece + 1];
    while (count > 0) {
        std::size_t used = 0;
        if (held.Holding) {
            bytes[used++] = held.Lead;
            held.Holding = false;
        }
        std::size_t take = count < Piece ? count : Piece;
        for (std::size_t i = 0; i < take; ++i) {
            bytes[used++] = text[i];
        }
        text += take;
        count -= take;
        // A lead byte that ends the piece waits for its second byte.
        std::size_t end = 0;
        // Walks from the start because a second byte may also have a lead byte's value. In code
        // page 932, 41 83 moves end to 1, then 3, past the 2 bytes used, so 83 is held.
        while (end < used) {
            end += IsDBCSLeadByte(static_cast<BYTE>(bytes[end])) ? std::size_t{2} : std::size_t{1};
        }
        if (end > used) {
            held.Lead = bytes[--used];
            held.Holding = true;
        }
        // The lone byte was a lead byte and is now held; there is nothing to convert yet.
        if (used == 0) {
            continue;
        }
        const int n = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(used), wide,
                                          static_cast<int>(Piece + 1));
        if (n <= 0 || !WriteWide(console, wide, static_cast<DWORD>(n))) {
            return false;
        }
    }
    return true;
}

} // namespace archive_host
