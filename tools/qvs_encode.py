#!/usr/bin/env python3
"""Encodes generated stereo signals as QVS files (4-bit IMA ADPCM).

    tools/qvs_encode.py examples [DIR]  writes the example files into DIR,
                                        by default the examples/ of this checkout
    tools/qvs_encode.py tone OUT SECONDS LEFT_HZ RIGHT_HZ
    tools/qvs_encode.py chord OUT SECONDS HZ [HZ ...]

Standard library only, so it also serves the end-to-end tests.
"""

import math
import os
import struct
import sys

STEP_TABLE = [
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45,
    50, 55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230,
    253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963,
    1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327,
    3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442,
    11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794,
    32767]
INDEX_TABLE = [-1, -1, -1, -1, 2, 4, 6, 8] * 2
RATE = 44100
# The checkout's examples/, found from this file so that any working directory will do.
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'examples')


def decode_nibble(state, code):
    """One IMA ADPCM decoding step; state is [predictor, step index]."""
    step = STEP_TABLE[state[1]]
    diff = step >> 3
    if code & 4:
        diff += step
    if code & 2:
        diff += step >> 1
    if code & 1:
        diff += step >> 2
    if code & 8:
        diff = -diff
    state[0] = max(-32768, min(32767, state[0] + diff))
    state[1] = max(0, min(88, state[1] + INDEX_TABLE[code]))
    return state[0]


def encode_sample(state, sample):
    """Picks the code that brings the decoder nearest to sample."""
    step = STEP_TABLE[state[1]]
    diff = sample - state[0]
    code = 0
    if diff < 0:
        code = 8
        diff = -diff
    if diff >= step:
        code |= 4
        diff -= step
    if diff >= step >> 1:
        code |= 2
        diff -= step >> 1
    if diff >= step >> 2:
        code |= 1
    decode_nibble(state, code)
    return code


def encode(left, right):
    """Returns the QVS file bytes for two equally long lists of samples."""
    # Both words of a group hold their channel's codes, so only whole groups
    # keep the right channel's last codes: hold the last sample to fill one.
    pad = -len(left) % 8
    left = list(left) + [left[-1] if left else 0] * pad
    right = list(right) + [right[-1] if right else 0] * pad
    frames = len(left)
    states = [[left[0] if frames else 0, 0], [right[0] if frames else 0, 0]]
    header = struct.pack('<4sii4shBBhBB', b'\0' * 4, frames, 4 * frames, b'\0' * 4,
                         states[0][0], 0, 0, states[1][0], 0, 0)
    data = bytearray()
    for start in range(0, frames, 8):
        words = [0, 0]
        for k in range(8):
            i = start + k
            for channel, signal in enumerate((left, right)):
                sample = signal[i]
                words[channel] |= encode_sample(states[channel], sample) << (4 * k)
        data += struct.pack('<II', *words)
    return header + bytes(data)


def signal(seconds, freqs, amplitude=12000.0):
    count = int(seconds * RATE)
    fade = RATE // 50
    out = []
    for i in range(count):
        value = sum(math.sin(2 * math.pi * f * i / RATE) for f in freqs) / len(freqs)
        envelope = min(1.0, i / fade, (count - i) / fade)
        out.append(int(round(amplitude * envelope * value)))
    return out


def write(path, left, right):
    with open(path, 'wb') as f:
        f.write(encode(left, right))


USAGE = """usage: tools/qvs_encode.py examples [DIR]
       tools/qvs_encode.py tone OUT SECONDS LEFT_HZ RIGHT_HZ
       tools/qvs_encode.py chord OUT SECONDS HZ [HZ ...]
"""


class UsageError(Exception):
    pass


def number(text, what):
    """A finite number, or a usage error naming what it is."""
    try:
        value = float(text)
    except ValueError:
        value = math.nan
    if not math.isfinite(value):
        raise UsageError('%s must be a number, not %r' % (what, text))
    return value


def seconds_of(text):
    seconds = number(text, 'SECONDS')
    # An hour is more than any test or example needs, and stays within what
    # the encoder holds in memory.
    if not 0 <= seconds <= 3600:
        raise UsageError('SECONDS must be from 0 to 3600, not %r' % text)
    return seconds


def run(argv):
    if len(argv) in (2, 3) and argv[1] == 'examples':
        folder = argv[2] if len(argv) == 3 else EXAMPLES
        write(os.path.join(folder, 'tone.qvs'), signal(1.0, [440]), signal(1.0, [660]))
        write(os.path.join(folder, 'chord.qvs'), signal(1.5, [261.63, 329.63, 392.0]),
              signal(1.5, [261.63, 329.63, 392.0, 523.25]))
        return
    if len(argv) == 6 and argv[1] == 'tone':
        seconds = seconds_of(argv[3])
        left, right = (number(hz, 'HZ') for hz in argv[4:6])
        write(argv[2], signal(seconds, [left]), signal(seconds, [right]))
        return
    if len(argv) >= 5 and argv[1] == 'chord':
        seconds = seconds_of(argv[3])
        freqs = [number(hz, 'HZ') for hz in argv[4:]]
        write(argv[2], signal(seconds, freqs), signal(seconds, freqs))
        return
    raise UsageError('unknown command or wrong number of arguments')


def main(argv):
    try:
        run(argv)
    except UsageError as error:
        sys.stderr.write('qvs_encode.py: %s\n%s' % (error, USAGE))
        return 2
    except OSError as error:
        sys.stderr.write('qvs_encode.py: %s: %s\n' % (error.filename, error.strerror))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
