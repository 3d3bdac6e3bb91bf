#!/usr/bin/env python3
"""Checks tambrix's samples, and those of every decoder path this CPU has,
against CPython's audioop.adpcm2lin, the 1992 Intel/DVI reference coder,
on long streams: many slices of the conversion, loud and noisy codes that
keep the clamps busy across every slice boundary, and starting states at
the limits.

audioop decodes one channel of IMA ADPCM, two codes per byte, high nibble
first. So each channel's four bytes per group are taken out of the QVS data,
their nibbles swapped, decoded from the header's starting state, and the two
channels interleaved again.

Usage: audioop_conformance.py --program PATH --decoder PATH [--launcher=WORDS]

Exits with 77 (a skip to CTest) when this Python has no audioop (3.13 and
later).
"""
import argparse
import array
import math
import os
import random
import shlex
import sys
import tempfile
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
from fixtures import qvs
from our_samples import decoder_paths, our_samples

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    try:
        import audioop
    except ImportError:
        audioop = None

SKIPPED = 77
HIGH, LOW = 32767, -32768
MAX_INDEX = 88
RATE = 44100
# Three MiB and a bit per stream: 48 slices of the conversion and a short one.
DATA_BYTES = (3 << 20) + 8 * 123
NIBBLE_SWAP = bytes(((b & 15) << 4) | (b >> 4) for b in range(256))


def chord(amplitude, frames):
    """A three-note chord, cut at full scale, as 16-bit samples: one second
    computed, then repeated."""
    second = array.array("h", (
        max(LOW, min(HIGH, int(amplitude * sum(math.sin(2 * math.pi * f * i / RATE)
                                                for f in (261.63, 329.63, 392.0)))))
        for i in range(RATE)))
    return (second * (frames // RATE + 1))[:frames]


def interleave_words(left, right):
    """Per group the four bytes of the left channel, then the right's."""
    words = array.array("I", bytes(len(left) + len(right)))
    words[0::2] = array.array("I", left)
    words[1::2] = array.array("I", right)
    return words.tobytes()


def encoded(kind, left_start, right_start):
    """QVS data of one kind, each channel coded from its starting state."""
    if kind == "random":
        return random.Random(16).randbytes(DATA_BYTES)
    frames = DATA_BYTES  # two codes per byte, four bytes per channel per 8 frames
    amplitude = 9000 if kind == "quiet" else 30000
    channels = []
    for start, octave in ((left_start, 1), (right_start, 2)):
        samples = chord(amplitude, frames * octave)[::octave]
        codes, _ = audioop.lin2adpcm(samples.tobytes(), 2, start)
        channels.append(codes.translate(NIBBLE_SWAP))
    return interleave_words(*channels)


def reference(data, left_start, right_start):
    """The samples audioop makes of the QVS data, little-endian."""
    words = array.array("I", data)
    out = array.array("h", bytes(4 * len(data)))
    for channel, start in ((0, left_start), (1, right_start)):
        codes = words[channel::2].tobytes().translate(NIBBLE_SWAP)
        samples, _ = audioop.adpcm2lin(codes, 2, start)
        out[channel::2] = array.array("h", samples)
    if sys.byteorder == "big":
        out.byteswap()
    return out.tobytes()


def first_difference(ours, theirs):
    for at in range(0, min(len(ours), len(theirs)), 2):
        if ours[at:at + 2] != theirs[at:at + 2]:
            return at // 2
    return min(len(ours), len(theirs)) // 2


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--decoder", required=True)
    parser.add_argument("--launcher", default="")
    options = parser.parse_args()
    if audioop is None:
        print("this Python (%s) has no audioop: nothing to compare against"
              % sys.version.split()[0])
        return SKIPPED
    launcher = shlex.split(options.launcher)
    program = os.path.abspath(options.program)
    decoder = os.path.abspath(options.decoder)
    paths = decoder_paths(launcher, decoder)
    cases = []
    for kind in ("quiet", "loud", "random"):
        for left, right in (((HIGH, MAX_INDEX), (LOW, 0)), ((LOW, 0), (HIGH, MAX_INDEX))):
            name = "%s_%d_%d" % (kind, left[0], left[1])
            cases.append((name, left, right, encoded(kind, left, right)))
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        files = [(name, qvs(data, left[0], left[1], right[0], right[1]))
                 for name, left, right, data in cases]
        status, outputs = our_samples(launcher, program, decoder, paths, work, files, 600)
        if status != 0:
            print("tambrix ended with status %d" % status)
            return 1
        for name, left, right, data in cases:
            expected = reference(data, left, right)
            for who, ours in outputs[name]:
                if ours != expected:
                    failures += 1
                    print("%s, %s: %d samples, %d expected, first difference at sample %d"
                          % (name, who, len(ours) // 2, len(expected) // 2,
                             first_difference(ours, expected)))
            # The kinds do what they are for: loud and random codes reach the
            # limits, quiet ones never do.
            samples = array.array("h", expected)
            at_limits = samples.count(HIGH) + samples.count(LOW)
            if (at_limits == 0) != name.startswith("quiet"):
                failures += 1
                print("%s: %d samples at the limits" % (name, at_limits))
    print("%d streams of %d bytes of data, through tambrix and the %s path(s), against audioop:"
          " %d mismatches" % (len(cases), DATA_BYTES, ", ".join(paths), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
