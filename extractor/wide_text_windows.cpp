/*
 * Converts between byte strings and the UTF-16 that Windows calls take: the command line to UTF-8,
 * a name from a given code page, and console output from the ANSI code page. WriteConsoleAnsi
 * keeps an unpaired lead byte in HeldLead and Holding between calls, so successive calls must
 * carry consecutive text of one stream.
 */
#include "wide_text_windows.h"

#include <cwchar>

std::string CommandLineUtf8() {
    const wchar_t* line = GetCommandLineW();
    const int length = static_cast<int>(std::wcslen(line));
    std::string text;
    // A zero length makes WideCharToMultiByte fail, so an empty line returns before it.
    if (length == 0) {
        return text;
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, line, length, nullptr, 0, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, line, length, text.data(), n, nullptr, nullptr);
    return text;
}

bool WideName(const char* name, UINT codePage, std::wstring& wide) {
    const int n = MultiByteToWideChar(codePage, 0, name, -1, nullptr, 0);
    if (n <= 0) {
        return false;
    }
    wide.resize(static_cast<std::size_t>(n));
    if (MultiByteToWideChar(codePage, 0, name, -1, wide.data(), n) != n) {
        return false;
    }
    // The length -1 made n count the terminator, which is dropped here: "A.TXT" gives n = 6 and
    // keeps 5.
    wide.resize(static_cast<std::size_t>(n - 1));
    return true;
}

namespace {

// The first byte of a double-byte character whose second byte has not come
// yet: a full console buffer may have cut the pair.
char HeldLead = 0;
bool Holding = false;

bool WriteWide(HANDLE console, const wchar_t* text, DWORD count) {
    while (count > 0) {
        DWORD written = 0;
        if (!WriteConsoleW(console, text, count, &written, nullptr)) {
            return false;
        }
        // Without this exit, a call that succeeds but writes nothing would repeat forever; the
        // error code gives the failure a cause.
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

bool WriteConsoleAnsi(HANDLE console, const char* text, std::size_t count) {
    constexpr std::size_t Piece = 128;
    // One byte more than a piece, for a held lead byte in front of 128 new ones.
    char bytes[Piece + 1];
    wchar_t wide[Piece + 1];
    while (count > 0) {
        std::size_t used = 0;
        if (Holding) {
            bytes[used++] = HeldLead;
            Holding = false;
        }
        std::size_t take = count < Piece ? count : Piece;
        for (std::size_t i = 0; i < take; ++i) {
            bytes[used++] = text[i];
        }
        text += take;
        count -= take;
        // A lead byte that ends the piece waits for its second byte.
        std::size_t end = 0;
        // The walk starts at the first byte because a second byte may have a lead byte's value. It
        // ends at used + 1 only when the last byte is an unpaired lead.
        while (end < used) {
            end += IsDBCSLeadByte(static_cast<BYTE>(bytes[end])) ? std::size_t{2} : std::size_t{1};
        }
        if (end > used) {
            HeldLead = bytes[--used];
            Holding = true;
        }
        // The piece was a single lead byte, now held, and a conversion of zero bytes would count
        // as a failure.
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
