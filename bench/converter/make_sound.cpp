// Writes a QVS file of one of the benchmarks' kinds of codes, so that the
// whole program can be timed on what the decoder benchmark decodes.
//
//     make_sound quiet|loud|random MIB OUT.qvs

#include "sound_kinds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace qvs;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_sound quiet|loud|random MIB OUT.qvs\n");
        return 2;
    }
    Kind kind;
    if (std::strcmp(argv[1], "quiet") == 0) {
        kind = Kind::Quiet;
    } else if (std::strcmp(argv[1], "loud") == 0) {
        kind = Kind::Loud;
    } else if (std::strcmp(argv[1], "random") == 0) {
        kind = Kind::Random;
    } else {
        std::fprintf(stderr, "%s: not a kind of codes\n", argv[1]);
        return 2;
    }
    const long mib = std::strtol(argv[2], nullptr, 10);
    // 511 MiB is the most whose PCM size still fits a signed 32-bit field: 4 * 535822336 is
    // 2143289344, while 512 MiB would give 2147483648, one past the maximum. Text that is no
    // number reads as 0 and is refused here as well.
    if (mib <= 0 || mib > 511) {
        std::fprintf(stderr, "%s: not a size in MiB from 1 to 511\n", argv[2]);
        return 2;
    }
    const std::vector<std::uint8_t> data = SoundData(kind, static_cast<std::size_t>(mib) << 20);
    const auto dataBytes = static_cast<std::uint32_t>(data.size());
    std::uint8_t header[24] = {'Q', 'V', 'S', '0'};
    for (int b = 0; b < 4; ++b) {
        // Both sizes are stored low byte first, data at offset 4 and PCM at 8; the rest of the
        // header stays zero. For 1 MiB they are 00 00 10 00 and 00 00 40 00.
        header[4 + b] = static_cast<std::uint8_t>(dataBytes >> (8 * b));
        header[8 + b] = static_cast<std::uint8_t>((4 * dataBytes) >> (8 * b));
    }
    std::FILE* out = std::fopen(argv[3], "wb");
    // fclose belongs to the test because it writes out what stdio still buffers, so a full disk
    // may show only there.
    if (out == nullptr || std::fwrite(header, 1, sizeof header, out) != sizeof header ||
        std::fwrite(data.data(), 1, data.size(), out) != data.size() || std::fclose(out) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
