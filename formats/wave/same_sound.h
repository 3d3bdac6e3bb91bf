#pragma once
// Whether a sound comes back unedited: its QVS original, whose bytes a new
// coding would not repeat, then stays as it is.

#include "sound_header.h"
#include "wave_reader.h"

namespace wave {

// True when the sound has as many frames as the QVS file of this header
// holds, the first thing an edit is likely to change.
bool SameLength(const qvs::SoundHeader& header, const WaveSound& sound);

// True when the QVS file that source reads from its start (header being its
// header, read before) decodes to exactly the sound's samples, a mono
// sound's in both channels. The file is read and decoded a slice at a time,
// so that the memory it takes does not grow with the sound.
bool SameSound(const WaveSource& source, const qvs::SoundHeader& header, const WaveSound& sound);

} // namespace wave
