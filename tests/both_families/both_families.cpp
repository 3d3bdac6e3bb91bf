// Every library of both families linked whole into one program: a name that
// the two defined each for itself would stop the link here, where a program
// of one family alone would let the linker silently pick one. It runs one
// piece of each family's host layer and exits 0 when both answer.

#include "for_each_match.h"
#include "mask.h"
#include "member_name.h"

int main() {
    const bool sound = sound_host::MaskMatches("*.qvs", "a.QVS");
    const bool archive = !archive::NameStaysInside("../a.dat");
    return sound && archive ? 0 : 1;
}
