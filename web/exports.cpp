// The functions the page calls. Each answer that is more than a number
// stays here until the next call: bytes in Result, words in Text, the last
// entry described in Row. Lengths come as doubles, which JavaScript's
// numbers are, exact up to 2^53.

#include "directory_rows.h"
#include "put_back.h"
#include "qvs_name.h"
#include "rebuilt_archive.h"
#include "sound_member.h"
#include "wave_check.h"
#include "waveform.h"
#include "zip_store.h"

#include <cstdint>
#include <string>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
// The worker that codes a sound posts each step to the page.
EM_JS(void, CodingStep, (std::uint32_t done, std::uint32_t frames), {
    if (Module.onCodingStep) {
        Module.onCodingStep(done >>> 0, frames >>> 0);
    }
});
#else
static void CodingStep(std::uint32_t, std::uint32_t) {}
#endif

using namespace web;

namespace {

ByteBuffer Result;
std::string Text;
DirectoryExtent Extent{};
DirectoryRow Row{};
std::vector<std::string> Names;
std::vector<std::int32_t> Later;
qvs::SoundHeader Sound{};
wave::WaveSound Wave;
PutBackResult Coded;
int WaveChannels = 0;
ChannelCoding Channel;
qvs::ChannelState Start{};
ZipIndex Zip;

std::uint64_t Length(double value) {
    return value > 0 ? static_cast<std::uint64_t>(value) : 0;
}

} // namespace

extern "C" {

const std::uint8_t* web_result_data() {
    return Result.Data;
}

double web_result_size() {
    return static_cast<double>(Result.Size);
}

const char* web_text() {
    return Text.c_str();
}

int web_directory_extent(const std::uint8_t* first, double length) {
    Extent = DirectoryExtent{};
    return ReadDirectoryExtent(first, Length(length), Extent) ? 1 : 0;
}

int web_extent_end() {
    return Extent.End;
}

double web_extent_entries() {
    return static_cast<double>(Extent.Entries);
}

int web_extent_cut_short() {
    return Extent.CutShort ? 1 : 0;
}

// The fate of the entry (MemberFate's order); the rest through web_row_*.
int web_describe_entry(const std::uint8_t* raw, double length) {
    unsigned char entry[archive::EntrySize];
    for (std::size_t i = 0; i < sizeof entry; ++i) {
        entry[i] = raw[i];
    }
    Row = DescribeEntry(entry, Length(length));
    return static_cast<int>(Row.Fate);
}

int web_row_offset() {
    return Row.Entry.Offset;
}

int web_row_size() {
    return Row.Entry.Size;
}

const char* web_row_name() {
    return Row.Entry.Name;
}

const char* web_row_line() {
    return Row.Line.c_str();
}

const char* web_row_stop() {
    return Row.Stop.c_str();
}

const char* web_row_windows_refusal() {
    return Row.WindowsRefusal != nullptr ? Row.WindowsRefusal : "";
}

void web_names_clear() {
    Names.clear();
}

void web_names_add(const char* name, int length) {
    Names.emplace_back(name, static_cast<std::size_t>(length));
}

// For each name added, as 32-bit integers in Result: the member that
// overwrites it, or -1.
int web_later_same_file(int windows, int codePage) {
    Later =
        LaterSameFile(Names, windows != 0 ? archive::NameRules::Windows : archive::NameRules::Posix,
                      static_cast<unsigned>(codePage));
    if (!Resize(Result, Later.size() * 4)) {
        return 0;
    }
    for (std::size_t i = 0; i < Later.size(); ++i) {
        const auto value = static_cast<std::uint32_t>(Later[i]);
        for (std::size_t b = 0; b < 4; ++b) {
            Result.Data[4 * i + b] = static_cast<std::uint8_t>(value >> (8 * b));
        }
    }
    return 1;
}

int web_sound_info(const std::uint8_t* first, int available, double length) {
    return ReadSound(first, static_cast<std::size_t>(available), Length(length), Sound) ? 1 : 0;
}

double web_sound_frames() {
    return Sound.DataBytes;
}

// tambrix's output for the QVS file, into Result.
int web_decode(const std::uint8_t* bytes, double size) {
    return DecodeToWave(bytes, static_cast<std::size_t>(size), Result) ? 1 : 0;
}

// The buffer the page plays, into Result: the left channel, then the right.
int web_listen(const std::uint8_t* bytes, double size) {
    ByteBuffer wave;
    const bool done =
        DecodeToWave(bytes, static_cast<std::size_t>(size), wave) && ListenSamples(wave, Result);
    Release(wave);
    return done ? 1 : 0;
}

int web_peaks(const std::uint8_t* bytes, double size, int columns) {
    ByteBuffer wave;
    const bool done = DecodeToWave(bytes, static_cast<std::size_t>(size), wave) &&
                      WaveformPeaks(wave, static_cast<std::size_t>(columns), Result);
    Release(wave);
    return done ? 1 : 0;
}

// wav2qvs's test of the file, its words in Text when it fails.
int web_check_wave(const std::uint8_t* bytes, double size) {
    MemoryWave file{bytes, static_cast<std::size_t>(size), 0};
    Text.clear();
    const bool fine = CheckWave(file, Wave, Text);
    const int frames = fine ? static_cast<int>(Wave.Frames) : 0;
    WaveChannels = fine ? Wave.Channels : 0;
    wave::ReleaseWave(MemorySource(file), Wave);
    return fine ? (frames > 0 ? frames : 1) : 0;
}

// The member coded from the WAV file, into Result; original null for a new
// file. 2 when the original stays as it is.
int web_put_back(const std::uint8_t* wav, double wavSize, const std::uint8_t* original,
                 double originalSize) {
    const bool done = PutBack(wav, static_cast<std::size_t>(wavSize), original,
                              static_cast<std::size_t>(originalSize), CodingStep, Coded);
    Text = Coded.Line;
    Release(Result);
    Result = Coded.Qvs;
    Coded.Qvs = ByteBuffer{};
    return done ? (Coded.Unchanged ? 2 : 1) : 0;
}

// The channels of the file web_check_wave last passed: a stereo sound is
// coded by two workers.
int web_wave_channels() {
    return WaveChannels;
}

// One worker's half of web_put_back for a stereo sound: the channel's codes
// into Result, its start in web_channel_predictor and web_channel_step_index.
// The left one keeps its sound and codes for web_join_channels.
int web_put_back_channel(const std::uint8_t* wav, double wavSize, const std::uint8_t* original,
                         double originalSize, int channel) {
    const bool done = PutBackChannel(wav, static_cast<std::size_t>(wavSize), original,
                                     static_cast<std::size_t>(originalSize), channel, CodingStep,
                                     Channel, Coded);
    Text = Coded.Line;
    Start = Channel.Start;
    Release(Result);
    // The right channel's worker is done with its sound once the codes leave.
    if (done && !Coded.Unchanged && channel != 0) {
        Result = Channel.Codes;
        Channel.Codes = ByteBuffer{};
        ReleaseCoding(Channel);
    }
    return done ? (Coded.Unchanged ? 2 : 1) : 0;
}

int web_channel_predictor() {
    return Start.Predictor;
}

int web_channel_step_index() {
    return Start.StepIndex;
}

// web_put_back's answer from the left channel coded here and the right
// channel's codes and start.
int web_join_channels(const std::uint8_t* rightCodes, int predictor, int stepIndex) {
    const qvs::ChannelState rightStart{static_cast<std::int16_t>(predictor),
                                       static_cast<std::uint8_t>(stepIndex)};
    const bool done = JoinPutBack(Channel, rightCodes, rightStart, Coded);
    Text = Coded.Line;
    Release(Result);
    Result = Coded.Qvs;
    Coded.Qvs = ByteBuffer{};
    return done ? 1 : 0;
}

double web_put_back_snr() {
    return Coded.SnrDb;
}

double web_put_back_frames() {
    return Coded.Frames;
}

// The name wav2qvs gives the QVS file made from the WAV file name.
const char* web_qvs_name(const char* name, int length) {
    Text = qvs::QvsOutputName(std::string(name, static_cast<std::size_t>(length)));
    return Text.c_str();
}

// The directory of the archive arcpack would make of the names added, with
// these sizes (doubles), one for each name, into Result; arcpack's words in
// Text when not.
int web_new_directory(const double* sizes, int count) {
    // A size short of the names would be read from past the page's array.
    if (count < 0 || static_cast<std::size_t>(count) != Names.size()) {
        Text = "the page passed " + std::to_string(count) + " sizes for " +
               std::to_string(Names.size()) + " names";
        Release(Result);
        return 0;
    }
    std::vector<std::uint64_t> sizeList;
    for (int i = 0; i < count; ++i) {
        sizeList.push_back(Length(sizes[i]));
    }
    Text.clear();
    return NewDirectory(Names, sizeList, Result, Text) ? 1 : 0;
}

void web_zip_start() {
    Zip = ZipIndex{};
}

unsigned web_crc32(unsigned crc, const std::uint8_t* bytes, double count) {
    return Crc32(crc, bytes, static_cast<std::size_t>(count));
}

// The local header of the next member, into Result.
int web_zip_add(const char* name, int length, unsigned crc, double size) {
    return AddZipEntry(Zip, std::string(name, static_cast<std::size_t>(length)), crc, Length(size),
                       Result)
               ? 1
               : 0;
}

int web_zip_finish() {
    return FinishZip(Zip, Result) ? 1 : 0;
}

} // extern "C"
