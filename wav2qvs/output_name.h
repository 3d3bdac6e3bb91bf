#pragma once

#include <string>

// The QVS file a WAV file becomes, beside it: the name less a final ".wav",
// then ".qvs" unless it ends so by then (both in any case). a.qvs.wav gives
// a.qvs, the name tambrix took it from; b.wav gives b.qvs; c.snd c.snd.qvs.
std::string QvsOutputName(const std::string& path);

// Where the output is written before it takes its name.
std::string TemporaryName(const std::string& output);

// Where the first original of that name is kept.
std::string BackupName(const std::string& output);
