// The functions the web page calls, over arbitrary bytes taken as an
// archive, a QVS file and a WAV file in turn: every answer within the
// bytes given, the rows' lines the extractor's form, a decoded file exactly
// tambrix's size, and a WAV file either refused in words or coded into a
// QVS file of its frames that the page can open again.

#include "fuzz_target.h"

#include "little_endian.h"

#include <cstring>
#include <string>
#include <vector>

extern "C" {
const std::uint8_t* web_result_data();
double web_result_size();
const char* web_text();
int web_directory_extent(const std::uint8_t* first, double length);
double web_extent_entries();
int web_describe_entry(const std::uint8_t* raw, double length);
int web_row_size();
const char* web_row_name();
const char* web_row_line();
const char* web_row_stop();
void web_names_clear();
void web_names_add(const char* name, int length);
int web_later_same_file(int windows, int codePage);
int web_sound_info(const std::uint8_t* first, int available, double length);
double web_sound_frames();
int web_decode(const std::uint8_t* bytes, double size);
int web_peaks(const std::uint8_t* bytes, double size, int columns);
int web_check_wave(const std::uint8_t* bytes, double size);
int web_put_back(const std::uint8_t* wav, double wavSize, const std::uint8_t* original,
                 double originalSize);
int web_wave_channels();
int web_put_back_channel(const std::uint8_t* wav, double wavSize, const std::uint8_t* original,
                         double originalSize, int channel);
int web_channel_predictor();
int web_channel_step_index();
int web_join_channels(const std::uint8_t* rightCodes, int predictor, int stepIndex);
int web_new_directory(const double* sizes, int count);
}

namespace {

void Archive(const std::uint8_t* data, std::size_t size) {
    if (web_directory_extent(data, static_cast<double>(size)) == 0) {
        FUZZ_CHECK(size < 4);
        return;
    }
    const auto entries = static_cast<std::size_t>(web_extent_entries());
    FUZZ_CHECK(4 + 21 * entries <= size);
    web_names_clear();
    std::vector<double> sizes;
    for (std::size_t i = 0; i < entries; ++i) {
        const int fate = web_describe_entry(data + 4 + 21 * i, static_cast<double>(size));
        FUZZ_CHECK(fate >= 0 && fate <= 4);
        FUZZ_CHECK(std::strncmp(web_row_line(), "Extracting ", 11) == 0);
        // Only a member the run stops at has a reason.
        FUZZ_CHECK((fate >= 2) == (web_row_stop()[0] != '\0'));
        const char* name = web_row_name();
        web_names_add(name, static_cast<int>(std::strlen(name)));
        sizes.push_back(web_row_size());
    }
    for (const int windows : {0, 1}) {
        FUZZ_CHECK(web_later_same_file(windows, 932) == 1);
        FUZZ_CHECK(web_result_size() == 4.0 * static_cast<double>(entries));
        for (std::size_t i = 0; i < entries; ++i) {
            const auto later = static_cast<std::int32_t>(qvs::Load32(web_result_data() + 4 * i));
            FUZZ_CHECK(later == -1 || (later > static_cast<std::int32_t>(i) &&
                                       later < static_cast<std::int32_t>(entries)));
        }
    }
    // A count that is not the number of names is refused, whatever the names.
    sizes.push_back(0);
    FUZZ_CHECK(web_new_directory(sizes.data(), static_cast<int>(entries + 1)) == 0);
    if (entries > 0) {
        FUZZ_CHECK(web_new_directory(sizes.data(), static_cast<int>(entries - 1)) == 0);
    }
    sizes.pop_back();
    if (web_new_directory(sizes.data(), static_cast<int>(sizes.size())) == 1) {
        FUZZ_CHECK(web_result_size() == 4.0 + 21.0 * static_cast<double>(entries));
    } else {
        FUZZ_CHECK(web_text()[0] != '\0');
    }
}

void Sound(const std::uint8_t* data, std::size_t size) {
    const bool valid = web_sound_info(data, static_cast<int>(size), static_cast<double>(size)) == 1;
    FUZZ_CHECK((web_decode(data, static_cast<double>(size)) == 1) == valid);
    if (valid) {
        FUZZ_CHECK(web_result_size() == 44 + 4 * web_sound_frames());
        FUZZ_CHECK(web_peaks(data, static_cast<double>(size), 7) == 1 && web_result_size() == 28);
    }
}

void Wave(const std::uint8_t* data, std::size_t size) {
    const int frames = web_check_wave(data, static_cast<double>(size));
    const int channels = web_wave_channels();
    const int answer = web_put_back(data, static_cast<double>(size), nullptr, 0);
    FUZZ_CHECK((frames > 0) == (answer == 1));
    if (answer != 1) {
        FUZZ_CHECK(web_text()[0] != '\0' && web_text()[0] != ' ');
        return;
    }
    const std::vector<std::uint8_t> coded(
        web_result_data(), web_result_data() + static_cast<std::size_t>(web_result_size()));
    FUZZ_CHECK(coded.size() == 24 + static_cast<std::size_t>(frames));
    FUZZ_CHECK(web_sound_info(coded.data(), static_cast<int>(coded.size()),
                              static_cast<double>(coded.size())) == 1);
    // A stereo sound's channels coded apart, as two workers do, and joined:
    // the same file.
    if (channels == 2) {
        FUZZ_CHECK(web_put_back_channel(data, static_cast<double>(size), nullptr, 0, 1) == 1);
        const std::vector<std::uint8_t> right(
            web_result_data(), web_result_data() + static_cast<std::size_t>(web_result_size()));
        FUZZ_CHECK(right.size() == coded.size() - 24);
        const int predictor = web_channel_predictor();
        const int stepIndex = web_channel_step_index();
        FUZZ_CHECK(web_put_back_channel(data, static_cast<double>(size), nullptr, 0, 0) == 1);
        FUZZ_CHECK(web_join_channels(right.data(), predictor, stepIndex) == 1);
        FUZZ_CHECK(web_result_size() == static_cast<double>(coded.size()) &&
                   std::memcmp(web_result_data(), coded.data(), coded.size()) == 0);
    }
    // The same sound back onto what it made leaves that as it is.
    std::vector<std::uint8_t> wave(data, data + size);
    FUZZ_CHECK(web_put_back(wave.data(), static_cast<double>(size), coded.data(),
                            static_cast<double>(coded.size())) >= 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Archive(data, size);
    Sound(data, size);
    Wave(data, size);
    return 0;
}
