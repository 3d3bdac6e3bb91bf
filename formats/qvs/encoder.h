#pragma once
#include "ima_adpcm.h"    // from qvs/
#include "sound_header.h" // from qvs/
#include <cstddef>
#include <cstdint>

namespace qvs {

// Largest input a QVS file holds: PcmBytes = 4 * DataBytes must fit in 31 bits.
inline constexpr std::uint32_t MaxQvsFrames = 0x1FFFFFFF;

// Receives the QVS file's bytes in order; false stops the encoding at once.
using QvsSink = bool (*)(void* context, const std::uint8_t* bytes, std::size_t count);

// Encodes frameCount frames of 16-bit samples (channels 1 or 2, interleaved,
// host byte order) as a whole QVS file handed to sink in order: first the
// 24-byte header in one call (bytes 0-3, 12-15, 19 and 23 taken from
// headerTemplate; DataBytes = frameCount, PcmBytes = 4 * frameCount; the
// starting predictors and step indices chosen by the search), then the
// frameCount data bytes in pieces. Mono is coded as both channels. When
// reconstruction is not null it receives the 2 * frameCount samples that
// tambrix decodes from the file. False when sink failed or memory could not
// be had (never throws).
bool EncodeQvs(const std::int16_t* samples, std::uint32_t frameCount, int channels,
               const SoundHeader& headerTemplate, QvsSink sink, void* context,
               std::int16_t* reconstruction);

// The same file coded greedily: each code the one that brings the decoder
// nearest to its next sample, from the first sample at step index 0. The
// yardstick the search is measured against.
bool EncodeQvsGreedy(const std::int16_t* samples, std::uint32_t frameCount, int channels,
                     const SoundHeader& headerTemplate, QvsSink sink, void* context,
                     std::int16_t* reconstruction);

// Runs task(first) and task(second) and returns once both have ended; it may
// run them at once, on two threads: the host's to give, for this code has none.
using PairRunner = void (*)(void (*task)(void*), void* first, void* second);

// EncodeQvs with a stereo file's two channels, independent searches, handed
// to runPair a stretch at a time: the same bytes as EncodeQvs.
bool EncodeQvsInPair(PairRunner runPair, const std::int16_t* samples, std::uint32_t frameCount,
                     int channels, const SoundHeader& headerTemplate, QvsSink sink, void* context,
                     std::int16_t* reconstruction);

// Receives one channel's codes in order, a code (0 to 15) a frame; false
// stops the coding at once.
using CodeSink = bool (*)(void* context, const std::uint8_t* codes, std::size_t count);

// One channel (0 left, 1 right) of a stereo input searched as EncodeQvs
// searches it: its frameCount codes handed to sink in pieces, and the state
// the header starts the channel in put in start. For hosts whose two
// threads share no memory (the page's workers): each codes a channel, and
// JoinQvs lays the two out. False when sink failed or memory could not be had.
bool EncodeQvsChannel(const std::int16_t* samples, std::uint32_t frameCount, int channel,
                      CodeSink sink, void* context, ChannelState& start);

// The file EncodeQvs makes of a stereo input, from its two channels' codes
// (frameCount each) and start states as EncodeQvsChannel gives them;
// headerTemplate, sink and reconstruction as for EncodeQvs.
bool JoinQvs(const std::uint8_t* left, const std::uint8_t* right, ChannelState leftStart,
             ChannelState rightStart, std::uint32_t frameCount, const SoundHeader& headerTemplate,
             QvsSink sink, void* context, std::int16_t* reconstruction);

struct SearchParams;

// EncodeQvs with the search's breadth set by hand, for the benchmarks; with
// runPair as EncodeQvsInPair (null: one channel after the other).
bool EncodeQvsWith(const SearchParams& params, const std::int16_t* samples,
                   std::uint32_t frameCount, int channels, const SoundHeader& headerTemplate,
                   QvsSink sink, void* context, std::int16_t* reconstruction,
                   PairRunner runPair = nullptr);

} // namespace qvs
