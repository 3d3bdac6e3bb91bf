#pragma once
// Text between the extractor and the system's wide-character calls. The
// command line arrives as UTF-8; member names and the console text that
// shows them are the archive's bytes, read in the ANSI code page, so that a
// member becomes the file the 8-bit calls made of it.

#include <windows.h>

#include <cstddef>
#include <string>

namespace archive_host {

// The process's command line, in UTF-8.
std::string CommandLineUtf8();

// The name in UTF-16, from UTF-8 or from the ANSI code page; false when the
// bytes do not convert.
bool WideName(const char* name, UINT codePage, std::wstring& wide);

// UTF-8 text in the ANSI code page; a character that the code page lacks
// becomes its default character. A character cut off at the end waits for
// the rest of its bytes, which the next call brings.
std::string AnsiFromUtf8(const char* text, std::size_t count);

// Writes UTF-8 text to a console as its characters; a character cut off at
// the end waits for the rest of its bytes. False with the system's error set
// when the console refuses.
bool WriteConsoleUtf8(HANDLE console, const char* text, std::size_t count);

// The first byte of a double-byte character whose second byte has not come
// yet: a full console buffer may have cut the pair. One for each stream.
struct HeldLeadByte {
    char Lead = 0;
    bool Holding = false;
};

// Writes ANSI code page text to a console as its characters; a lead byte at
// the end waits in held for its second byte. Allocates nothing, so that the
// interrupt handler may call it. False with the system's error set when the
// console refuses.
bool WriteConsoleAnsi(HANDLE console, HeldLeadByte& held, const char* text, std::size_t count);

} // namespace archive_host
