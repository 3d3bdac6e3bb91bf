// The page's two heavy calls timed natively, the same code the page runs as
// WebAssembly: tambrix's decoding of a QVS file and wav2qvs's coding of a
// WAV file, each the best of three runs around the call alone.
//
//   call_times decode|code FILE...   prints "FILE SECONDS" a line

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" {
int web_decode(const std::uint8_t* bytes, double size);
int web_put_back(const std::uint8_t* wav, double wavSize, const std::uint8_t* original,
                 double originalSize);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: call_times decode|code FILE...\n");
        return 2;
    }
    const bool decode = std::strcmp(argv[1], "decode") == 0;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        double best = 1e30;
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            const int answer =
                decode ? web_decode(bytes.data(), static_cast<double>(bytes.size()))
                       : web_put_back(bytes.data(), static_cast<double>(bytes.size()), nullptr, 0);
            const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
            if (answer == 0) {
                std::fprintf(stderr, "call_times: %s refused\n", argv[i]);
                return 1;
            }
            best = spent.count() < best ? spent.count() : best;
        }
        std::printf("%s %.6f\n", argv[i], best);
    }
    return 0;
}
