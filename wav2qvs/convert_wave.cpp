#include "convert_wave.h"

#include "console.h"
#include "encoder.h"
#include "fatal.h"
#include "file_wave_source.h"
#include "host.h"
#include "mask.h"
#include "output_name.h"
#include "progress.h"
#include "qvs_name.h"
#include "same_sound.h"
#include "sound_header.h"
#include "wave_reader.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace wav2qvs {

using namespace qvs;
using namespace sound_host;
using namespace wave;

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
    std::uint64_t Written = 0;
};

// The encoder hands the file over in pieces of many frames each, so the
// bytes written so far are the progress, at no cost per frame.
bool WriteToOutput(void* context, const std::uint8_t* bytes, std::size_t count) {
    auto& output = *static_cast<Output*>(context);
    const HostBytes piece{bytes, count};
    output.Failed = !HostWrite(output.File, &piece, 1);
    output.Written += count;
    ProgressReport(output.Written);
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
    if (done) {
        HostSyncFolder(output);
    } else {
        HostRemove(temporary);
    }
    HostAllowInterrupt();
    return done;
}

std::string LowerAscii(std::string name) {
    for (char& c : name) {
        c = FoldCase(c);
    }
    return name;
}

// The names of each folder the batch looked in, by their lower-case form:
// listed once, as a batch of new files would otherwise list its folder once
// a file.
std::map<std::string, std::multimap<std::string, std::string>> Folders;

// The names of output's folder that are output's own but for ASCII case, as
// the folder has them (on a host that matches names itself, the one file
// the system takes the name for).
std::vector<std::string> NamesIgnoringCase(const std::string& output) {
    const std::string prefix = MaskDirectoryPrefix(output, HostSearch.PrefixEnds);
    std::vector<std::string> names;
    HostListing listing;
    std::string name;
    if (HostSearch.HostMatches) {
        if (HostStartListing(listing, output)) {
            while (HostNextEntry(listing, name)) {
                names.push_back(prefix + name);
            }
            HostEndListing(listing);
        }
        return names;
    }
    auto folder = Folders.find(prefix);
    if (folder == Folders.end()) {
        folder = Folders.emplace(prefix, std::multimap<std::string, std::string>()).first;
        if (HostStartListing(listing, prefix)) {
            while (HostNextEntry(listing, name)) {
                folder->second.emplace(LowerAscii(name), name);
            }
            HostEndListing(listing);
        }
    }
    const auto [first, last] = folder->second.equal_range(LowerAscii(output.substr(prefix.size())));
    for (auto it = first; it != last; ++it) {
        names.push_back(prefix + it->second);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A file the batch made: later outputs find it in the listing of its folder.
void NoteMade(const std::string& output) {
    const std::string prefix = MaskDirectoryPrefix(output, HostSearch.PrefixEnds);
    auto folder = Folders.find(prefix);
    if (folder != Folders.end()) {
        const std::string name = output.substr(prefix.size());
        const std::string key = LowerAscii(name);
        const auto [first, last] = folder->second.equal_range(key);
        if (std::none_of(first, last, [&](const auto& entry) { return entry.second == name; })) {
            folder->second.emplace(key, name);
        }
    }
}

// The file that output's name stands for. Game archives hold upper-case
// names, so where no file has the name exactly, the one file of the folder
// that has it in another case is the output, under the name the folder
// gives it; then a symbolic link is followed to the file it names, which is
// kept and replaced, as an editor that saves in place does. False, with
// the line, when two files have the name but for case.
bool FindOutput(const std::string& output, std::string& target, std::string& line) {
    std::string named = output;
    if (HostSearch.NamesIgnoreCase || !HostExists(output)) {
        const std::vector<std::string> names = NamesIgnoringCase(output);
        if (names.size() > 1) {
            line = "  more than one file is " + output + " but for case:";
            for (std::size_t i = 0; i < names.size(); ++i) {
                line += (i == 0 ? " " : ", ") + names[i];
            }
            return false;
        }
        if (names.size() == 1) {
            named = names[0];
        }
    }
    // A link to nothing stays as it is: ExaminePrevious refuses it.
    if (!HostFollowLinks(named, target)) {
        target = named;
    }
    return true;
}

// True when the original at path decodes to exactly the sound's samples:
// the sound comes back unedited. A sound of another length opens no file.
bool SameSound(const std::string& path, const SoundHeader& header, const WaveSound& sound) {
    HostFile file;
    if (!SameLength(header, sound) || !HostOpenRead(file, path)) {
        return false;
    }
    const bool same = wave::SameSound(FileWaveSource(file), header, sound);
    if (!HostClose(file)) {
        FailRun(FailureKind::InputOutput, HostLastError());
    }
    return same;
}

// Encodes the sound into output (the file FindOutput found), keeping what it
// held before as the kept original; the line names what went wrong, that the
// original was kept, or that the sound was its own and nothing was written.
bool WriteQvs(const WaveSound& sound, const std::string& output, std::string& line) {
    // Without an original, the bytes nobody interprets are zero.
    SoundHeader header{};
    const Previous previous = ExaminePrevious(output, header);
    if (previous == Previous::Foreign) {
        line = "  exists and is not a QVS file";
        return false;
    }
    const bool replace = previous == Previous::Original;
    std::string backup;
    if (replace) {
        // A converted sound was made here, so it is never the original's own.
        if (sound.Conversion.empty() && SameSound(output, header, sound)) {
            line = "  unchanged";
            return true;
        }
        if (HostIsReadOnly(output)) {
            line = "  " + output + " is read-only";
            return false;
        }
        // An existing backup holds the oldest original and stays; anything
        // else under its name would leave no copy of the original at all.
        // A link from the backup's name to the original itself keeps
        // nothing: the replace would leave it naming the new file.
        SoundHeader kept{};
        std::string keptIdentity;
        std::string identity;
        if (!HostExists(BackupName(output))) {
            backup = BackupName(output);
        } else if (ExaminePrevious(BackupName(output), kept) != Previous::Original ||
                   (HostFileIdentity(BackupName(output), keptIdentity) &&
                    HostFileIdentity(output, identity) && keptIdentity == identity)) {
            line = "  " + BackupName(output) + " exists and is not a QVS file";
            return false;
        }
    }
    std::string temporary;
    Output sink;
    if (!CreateTemporary(sink.File, output, temporary)) {
        line = "  write error";
        return false;
    }
    // Before a byte of the sound is in it: a file kept from others stays so.
    if (replace && !HostTakePermissions(sink.File, output)) {
        HostDiscardTemporary(sink.File, temporary);
        line = "  write error";
        return false;
    }
    ProgressBegin(SoundHeaderSize + std::uint64_t{sound.Frames});
    const bool encoded =
        EncodeQvsInPair(&HostRunPair, static_cast<const std::int16_t*>(sound.Data), sound.Frames,
                        sound.Channels, header, WriteToOutput, &sink, nullptr);
    ProgressClear();
    if (!encoded) {
        HostDiscardTemporary(sink.File, temporary);
        line = sink.Failed ? "  write error" : "  not enough memory";
        return false;
    }
    if (!PutInPlace(sink.File, temporary, output, backup, replace)) {
        line = "  write error";
        return false;
    }
    if (!backup.empty()) {
        line = "  original kept as " + backup;
    }
    return true;
}

// The files the batch has written, by their identity. Two inputs may give
// one output (a.wav and a.qvs.wav, or two names that lead through links or
// case to one file); the later one would take the earlier one's output for
// an original and replace it.
std::set<std::string> Written;

bool WrittenBefore(const std::string& output) {
    std::string identity;
    return HostFileIdentity(output, identity) && Written.count(identity) != 0;
}

} // namespace

void StartBatch() {
    Written.clear();
    Folders.clear();
}

bool ConvertWave(const std::string& path) {
    std::string output;
    std::string line;
    if (!FindOutput(QvsOutputName(path), output, line)) {
        ConsoleLine(line);
        return false;
    }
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
    line = "  read error";
    const WaveSource source = FileWaveSource(input);
    bool done = HostFileLength(input, length) && ReadWave(source, length, sound, line);
    if (!HostClose(input)) {
        FailRun(FailureKind::InputOutput, HostLastError());
    }
    if (done) {
        line.clear();
        done = WriteQvs(sound, output, line);
        // A file written from converted samples says so first.
        if (done && !sound.Conversion.empty()) {
            ConsoleLine(sound.Conversion);
        }
        ReleaseWave(source, sound);
        std::string identity;
        if (done && HostFileIdentity(output, identity)) {
            Written.insert(identity);
            NoteMade(output);
        }
    }
    if (!line.empty()) {
        ConsoleLine(line);
    }
    return done;
}

} // namespace wav2qvs
