#!/usr/bin/env python3
"""Checks tambrix's samples against sox, a decoder written by other people.

A QVS group is exactly the interleave of a two-channel IMA ADPCM WAV block
(4 bytes per channel, low nibble first), so each QVS file is also wrapped as
such a WAV file of one block whose header holds the QVS starting states.
sox decodes that file, the block header's own frame is dropped, and the rest
must equal tambrix's output sample for sample.

The same files also go through each decoder path this CPU has, by way of
the test tool decode_file, so that the path the program does not pick is
held against sox too.

Usage: sox_conformance.py --program PATH [--decoder PATH] [--launcher WORDS]

Exits with 77 (a skip to CTest) when sox is not installed.
"""
import argparse
import array
import os
import random
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
from fixtures import qvs, qvs_groups
from our_samples import decoder_paths, our_samples

SKIPPED = 77
# A block's size is a 16-bit field: 8 header bytes and whole groups.
LARGEST_DATA = 65520
MAX_INDEX = 88
HIGH, LOW = 32767, -32768


def ima_wav(left, right, data):
    """The same codes as a Microsoft IMA ADPCM WAV file of one block."""
    block = 8 + len(data)
    samples_per_block = 1 + len(data)
    fmt = struct.pack("<HHIIHHHH", 0x11, 2, 44100, 44100 * block // samples_per_block, block,
                      4, 2, samples_per_block)
    chunks = (b"fmt " + struct.pack("<I", len(fmt)) + fmt
              + b"fact" + struct.pack("<II", 4, samples_per_block)
              + b"data" + struct.pack("<I", block)
              + struct.pack("<hBxhBx", left[0], left[1], right[0], right[1]) + data)
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks


def runs(rnd, count):
    """Codes in runs of up to 3000 of one code, weighted towards the
    largest magnitudes, which drive the predictor and the index to their
    clamps and hold them there."""
    codes = []
    while len(codes) < count:
        code = rnd.choice([7, 15, 7, 15, 0, 8, 3, 11, rnd.randrange(16)])
        codes += [code] * rnd.randint(1, 3000)
    return codes[:count]


def alternating(_rnd, count):
    """Full swings of both signs: each code overshoots a clamp at the top
    step and the next one comes back from it."""
    return [7 if i % 2 == 0 else 15 for i in range(count)]


def quiet(rnd, count):
    """The smallest magnitudes of both signs: the index sinks to 0 and the
    predictor creeps."""
    return [rnd.choice((0, 1, 8, 9, 0, 8, 2, 10)) for _ in range(count)]


def fixtures():
    """(name, left start, right start, data) for every file compared."""
    cases = []
    for seed, size in ((1, 8), (2, 1600), (3, 4096), (4, 32768), (5, LARGEST_DATA),
                       (6, LARGEST_DATA)):
        rnd = random.Random(seed)
        start = [(rnd.randint(LOW, HIGH), rnd.randint(0, MAX_INDEX)) for _ in range(2)]
        cases.append(("uniform%d" % seed, start[0], start[1], rnd.randbytes(size)))
    for seed, size, index in ((7, LARGEST_DATA, MAX_INDEX), (8, 2048, 0), (9, 24000, 40)):
        rnd = random.Random(seed)
        cases.append(("quiet%d" % seed, (rnd.randint(-300, 300), index),
                      (rnd.randint(-300, 300), index),
                      qvs_groups(quiet(rnd, size), quiet(rnd, size))))
    cases.append(("silence", (HIGH, MAX_INDEX), (LOW, MAX_INDEX),
                  bytes(LARGEST_DATA)))
    seed = 10
    for predictor in (HIGH, -HIGH, LOW):
        for index in (0, MAX_INDEX):
            for pattern, size in ((runs, LARGEST_DATA), (alternating, 4000)):
                rnd = random.Random(seed)
                seed += 1
                other = (rnd.choice((HIGH, -HIGH, LOW)), rnd.choice((0, MAX_INDEX)))
                cases.append(("%s_%d_%d_%d" % (pattern.__name__, predictor, index, seed),
                              (predictor, index), other,
                              qvs_groups(pattern(rnd, size), pattern(rnd, size))))
    return cases


def little_endian_samples(raw):
    samples = array.array("h", raw)
    if sys.byteorder == "big":
        samples.byteswap()
    return samples


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--decoder")
    parser.add_argument("--launcher", default="")
    options = parser.parse_args()
    if shutil.which("sox") is None:
        print("sox is not installed: nothing to compare against")
        return SKIPPED
    program = os.path.abspath(options.program)
    launcher = shlex.split(options.launcher)
    decoder = os.path.abspath(options.decoder) if options.decoder else None
    paths = decoder_paths(launcher, decoder) if decoder else []
    cases = fixtures()
    compared = mismatches = 0
    with tempfile.TemporaryDirectory() as work:
        for name, left, right, data in cases:
            with open(os.path.join(work, name + ".ima.wav"), "wb") as f:
                f.write(ima_wav(left, right, data))
        files = [(name, qvs(data, left[0], left[1], right[0], right[1]))
                 for name, left, right, data in cases]
        status, produced = our_samples(launcher, program, decoder, paths, work, files, 300)
        if status != 0:
            print("tambrix ended with status %d" % status)
            return 1
        for name, left, right, data in cases:
            outputs = [(who, little_endian_samples(raw)) for who, raw in produced[name]]
            # sox writes raw samples in the host's byte order.
            decoded = subprocess.run(["sox", name + ".ima.wav", "-t", "raw", "-e", "signed",
                                      "-b", "16", "-"], cwd=work, stdin=subprocess.DEVNULL,
                                     capture_output=True, timeout=300)
            if decoded.returncode != 0 or decoded.stderr:
                print("%s: sox: status %d, %r" % (name, decoded.returncode, decoded.stderr))
                return 1
            theirs = array.array("h", decoded.stdout)[2:]
            for who, ours in outputs:
                if len(ours) != 2 * len(data) or len(theirs) != len(ours):
                    print("%s: %d samples from %s, %d from sox, %d expected"
                          % (name, len(ours), who, len(theirs), 2 * len(data)))
                    return 1
                differing = [] if ours == theirs else [
                    i for i in range(len(ours)) if ours[i] != theirs[i]]
                if differing:
                    first = differing[0]
                    print("%s: %d samples differ, first at %d (frame %d, %s): %s %d, sox %d"
                          % (name, len(differing), first, first // 2, ("left", "right")[first % 2],
                             who, ours[first], theirs[first]))
                compared += len(ours)
                mismatches += len(differing)
    print("%d samples in %d files, through tambrix%s, compared with sox: %d mismatches"
          % (compared, len(cases), "".join(" and the %s path" % p for p in paths), mismatches))
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
