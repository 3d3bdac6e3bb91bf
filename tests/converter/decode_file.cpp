// Decodes the data of a QVS file with one path of the decoder, a slice at a
// time as the conversion does, and writes the samples little-endian: so that
// the conformance test can hold each path this CPU has against a reference,
// not only the one the program picks.
//
//     decode_file --paths          prints the names of the paths, one a line
//     decode_file PATH IN.qvs OUT.raw

#include "convert_file.h"
#include "decoder.h"
#include "decoder_paths.h"
#include "sound_header.h"
#include "whole_file.h"

#include <cstdio>
#include <cstring>
#include <vector>

using namespace qvs;

using namespace tambrix;

namespace {

using SliceDecoder = void (*)(const std::uint8_t*, std::size_t, std::int16_t*, StreamState&);

struct NamedPath {
    const char* Name;
    SliceDecoder Decode;
};

std::vector<NamedPath> Paths() {
    std::vector<NamedPath> paths = {{"portable", DecodeSliceScalar}};
#ifdef TAMBRIX_DECODER_AVX2
    if (CpuHasAvx2()) {
        paths.push_back({"avx2", DecodeSliceAvx2});
    }
#endif
    return paths;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--paths") == 0) {
        for (const NamedPath& path : Paths()) {
            std::printf("%s\n", path.Name);
        }
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: decode_file --paths | decode_file PATH IN.qvs OUT.raw\n");
        return 2;
    }
    SliceDecoder decode = nullptr;
    for (const NamedPath& path : Paths()) {
        if (std::strcmp(argv[1], path.Name) == 0) {
            decode = path.Decode;
        }
    }
    if (decode == nullptr) {
        std::fprintf(stderr, "%s: no such path on this CPU\n", argv[1]);
        return 2;
    }
    std::FILE* in = std::fopen(argv[2], "rb");
    std::uint8_t headerBytes[SoundHeaderSize];
    if (in == nullptr || std::fread(headerBytes, 1, sizeof headerBytes, in) != sizeof headerBytes) {
        std::fprintf(stderr, "%s: no header\n", argv[2]);
        return 1;
    }
    const SoundHeader header = ParseSoundHeader(headerBytes);
    std::vector<std::uint8_t> data(header.DataBytes > 0 ? static_cast<std::size_t>(header.DataBytes)
                                                        : 0);
    if (std::fread(data.data(), 1, data.size(), in) != data.size()) {
        std::fprintf(stderr, "%s: data missing\n", argv[2]);
        return 1;
    }
    std::fclose(in);

    std::vector<std::int16_t> samples(2 * data.size());
    StreamState state = StreamStart(header);
    constexpr std::size_t SliceData = SliceSampleBytes / 4;
    for (std::size_t at = 0; at < data.size(); at += SliceData) {
        const std::size_t bytes = data.size() - at < SliceData ? data.size() - at : SliceData;
        decode(data.data() + at, bytes, samples.data() + 2 * at, state);
    }
    std::vector<std::uint8_t> out(2 * samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto value = static_cast<std::uint16_t>(samples[i]);
        out[2 * i] = static_cast<std::uint8_t>(value);
        out[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    return WriteWholeFile(argv[3], out) ? 0 : 1;
}
