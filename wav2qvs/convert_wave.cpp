#include "convert_wave.h"

#include "console.h"
#include "encoder.h"
#include "fatal.h"
#include "host.h"
#include "output_name.h"
#include "sound_header.h"
#include "wave_reader.h"

#include <algorithm>
#include <vector>

namespace {

enum class Previous { None, Original, Foreign };

// What the output's name holds now: nothing, a valid QVS file by tambrix's
// header test (whose header is then read into header), or anything else.
Previous ExaminePrevious(const std::string& output, SoundHeader& header) {
    HostFile file;
    if (!HostOpenRead(file, output)) {
        return HostExists(output) ? Previous::Foreign : Previous::None;
    }
    std::uint8_t bytes[SoundHeaderSize];
    std::uint64_t got = 0;
    std::int64_t length = 0;
    // A folder opens on POSIX systems and fails to read.
    bool valid = HostRead(file, bytes, sizeof bytes, got) && got == sizeof bytes &&
                 HostFileLength(file, length);
    if (valid) {
        header = ParseSoundHeader(bytes);
        valid = IsValidSoundHeader(header, length);
    }
    if (!HostClose(file)) {
        FailRun(FailureKind::InputOutput, HostLastError());
    }
    return valid ? Previous::Original : Previous::Foreign;
}

struct Output {
    HostFile File;
    bool Failed = false;
};

bool WriteToOutput(void* context, const std::uint8_t* bytes, std::size_t count) {
    auto& output = *static_cast<Output*>(context);
    const HostBytes piece{bytes, count};
    output.Failed = !HostWrite(output.File, &piece, 1);
    return !output.Failed;
}

// Creates the temporary file beside output under a name nothing has, trying
// the next name only while the one tried is taken: a file a killed run left
// stays as it is and blocks nothing.
bool CreateTemporary(HostFile& file, const std::string& output, std::string& temporary) {
    const std::uint64_t run = HostRunNumber();
    for (int attempt = 0; attempt < TemporaryNameTries; ++attempt) {
        temporary = TemporaryName(output, run + static_cast<std::uint64_t>(attempt));
        if (HostCreateTemporary(file, temporary)) {
            return true;
        }
        if (!HostExists(temporary)) {
            return false;
        }
    }
    return false;
}

// Puts the finished temporary file in place under output's name, keeping the
// original there as backup when backup is not empty; replace tells that the
// name held an original. On failure the original keeps its name and the
// temporary file is gone.
bool PutInPlace(HostFile file, const std::string& temporary, const std::string& output,
                const std::string& backup, bool replace) {
    HostHoldInterrupt();
    bool done = HostFinishTemporary(file);
    if (done && backup.empty()) {
        // Without an original, a file made under the name while the sound
        // was coded is another's, and stays.
        done = HostRename(temporary, output, replace);
    } else if (done && HostLink(output, backup)) {
        // The original has both names; one rename then swaps the new file in,
        // so that output's name always holds one or the other.
        done = HostRename(temporary, output, true);
        if (!done) {
            HostRemove(backup);
        }
    } else if (done) {
        // Without hard links the original moves aside first, and the name is
        // missing until the second rename.
        done = HostRename(output, backup, false);
        if (done && !HostRename(temporary, output, true)) {
            done = false;
            HostRename(backup, output, false);
        }
    }
    if (!done) {
        HostRemove(temporary);
    }
    HostAllowInterrupt();
    return done;
}

// Encodes the sound into output, keeping what the name held before as the
// kept original; the line names what went wrong, or that the original was
// kept.
bool WriteQvs(const WaveSound& sound, const std::string& output, std::string& line) {
    // Without an original, the bytes nobody interprets are zero.
    SoundHeader header{};
    const Previous previous = ExaminePrevious(output, header);
    if (previous == Previous::Foreign) {
        line = "  exists and is not a QVS file";
        return false;
    }
    // An existing backup holds the oldest original and stays.
    std::string backup;
    if (previous == Previous::Original && !HostExists(BackupName(output))) {
        backup = BackupName(output);
    }
    std::string temporary;
    Output sink;
    if (!CreateTemporary(sink.File, output, temporary)) {
        line = "  write error";
        return false;
    }
    if (!EncodeQvs(static_cast<const std::int16_t*>(sound.Data.Data), sound.Frames,
                   sound.Channels, header, WriteToOutput, &sink, nullptr)) {
        HostDiscardTemporary(sink.File, temporary);
        line = sink.Failed ? "  write error" : "  not enough memory";
        return false;
    }
    if (!PutInPlace(sink.File, temporary, output, backup, previous == Previous::Original)) {
        line = "  write error";
        return false;
    }
    if (!backup.empty()) {
        line = "  original kept as " + backup;
    }
    return true;
}

// The outputs the batch has written. Two inputs may give one output name
// (a.wav and a.qvs.wav); the later one would take the earlier one's output
// for an original and replace it.
std::vector<std::string> Written;

std::string Comparable(std::string name) {
    if (HostSearch.NamesIgnoreCase) {
        for (char& c : name) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
    }
    return name;
}

bool WrittenBefore(const std::string& output) {
    return std::find(Written.begin(), Written.end(), Comparable(output)) != Written.end();
}

} // namespace

void StartBatch() {
    Written.clear();
}

bool ConvertWave(const std::string& path) {
    const std::string output = QvsOutputName(path);
    if (WrittenBefore(output)) {
        ConsoleLine("  same output as an earlier file: " + output);
        return false;
    }
    HostFile input;
    if (!HostOpenRead(input, path)) {
        ConsoleLine("  not accessible");
        return false;
    }
    std::int64_t length = 0;
    WaveSound sound;
    std::string line = "  read error";
    bool done = HostFileLength(input, length) && ReadWave(input, length, sound, line);
    if (!HostClose(input)) {
        FailRun(FailureKind::InputOutput, HostLastError());
    }
    if (done) {
        line.clear();
        done = WriteQvs(sound, output, line);
        HostRelease(sound.Data);
        if (done) {
            Written.push_back(Comparable(output));
        }
    }
    if (!line.empty()) {
        ConsoleLine(line);
    }
    return done;
}
