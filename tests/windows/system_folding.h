#pragma once
// How the system itself tells member names apart in a code page: each byte
// alone or two-byte unit converted as the Windows extractor converts names,
// then upper-cased one UTF-16 unit at a time, as NTFS compares names. Shared
// by the program that writes archive/code_page_tables.h and the test that
// holds that file to the system.

#include <cstdint>
#include <vector>

struct SystemFolding {
    unsigned CodePage;
    bool Lead[256];
    // The class of every unit (a byte b as b, a lead byte L with the byte T
    // after it as L << 8 | T): the smallest unit whose character, upper-cased,
    // is the same. Index by the unit; 65536 entries.
    std::vector<std::uint16_t> Class;
    // Double-byte units that convert without the default character.
    std::vector<bool> Converts;
    // Every lead byte and byte after it made one character, as the key
    // takes them.
    bool PairsAreOneCharacter;
};

// False when the system does not know the code page.
bool FoldingOf(unsigned codePage, SystemFolding& out);
