"""Builders of the files the tests feed to both programs and compare with what
they write: QVS sound files, 16-bit stereo PCM WAV files, archive entries and
archives. Shared by the end-to-end scripts, the fuzz seeds, the conformance
tests and the package check, so that all of them build the formats one way.

Scripts in a subdirectory of tests/ find it through their parent directory:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
"""
import re
import struct

# The fields a reader ignores hold bytes that are neither zero nor alike, so
# that a reader which looked at them would show it.
QVS_MAGIC = b"JUNK"
QVS_RESERVED = b"\xde\xad\xbe\xef"
QVS_LEFT_PAD, QVS_RIGHT_PAD = 0x5A, 0xA5
QVS_HEADER_BYTES = 24

WAV_HEADER_BYTES = 44

ENTRY_BYTES = 21


def _u32(value):
    """A signed or unsigned 32-bit field as its bytes read unsigned."""
    return value & 0xFFFFFFFF


def qvs(data, left=0, left_index=0, right=0, right_index=0, data_bytes=None, pcm_bytes=None):
    """A QVS file: the header with each channel's starting predictor and step
    index, then data. The sizes fit data unless given (either may be
    negative or past what the file holds)."""
    if data_bytes is None:
        data_bytes = len(data)
    if pcm_bytes is None:
        pcm_bytes = 4 * data_bytes
    return struct.pack("<4sII4shBBhBB", QVS_MAGIC, _u32(data_bytes), _u32(pcm_bytes),
                       QVS_RESERVED, left, left_index, QVS_LEFT_PAD, right, right_index,
                       QVS_RIGHT_PAD) + data


def qvs_groups(left_codes, right_codes):
    """QVS data from two equally long lists of 4-bit codes (a multiple of 8):
    per group four bytes of left codes, then four of right, low nibble
    first."""
    data = bytearray()
    for at in range(0, len(left_codes), 8):
        for codes in (left_codes, right_codes):
            data += struct.pack("<I", sum(c << (4 * k) for k, c in enumerate(codes[at:at + 8])))
    return bytes(data)


def wav_header(pcm_bytes):
    """The 44-byte header of a 16-bit stereo 44100 Hz PCM WAV file."""
    return struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", _u32(pcm_bytes + 36), b"WAVE", b"fmt ",
                       16, 1, 2, 44100, 176400, 4, 16, b"data", _u32(pcm_bytes))


def wav(samples):
    """A whole WAV file of interleaved samples (left, right, left, ...)."""
    pcm = struct.pack("<%dh" % len(samples), *samples)
    return wav_header(len(pcm)) + pcm


def chunk(tag, body, size=None):
    """One RIFF chunk: its tag, its size (the body's unless given), the body
    and the pad byte after an odd one."""
    return struct.pack("<4sI", tag, _u32(len(body) if size is None else size)) + body + \
        b"\0" * (len(body) % 2)


# The GUID tail that every WAVE_FORMAT_EXTENSIBLE sub-format shares after its
# two bytes of format code.
SUBFORMAT_TAIL = bytes.fromhex("000000001000800000aa00389b71")


def wave_format(tag=1, channels=2, rate=44100, bits=16, sub_format=None):
    """The body of a format chunk; WAVE_FORMAT_EXTENSIBLE (tag 0xFFFE)
    around sub_format when that is given."""
    block = channels * bits // 8
    body = struct.pack("<HHIIHH", 0xFFFE if sub_format is not None else tag, channels, rate,
                       rate * block, block, bits)
    if sub_format is not None:
        body += struct.pack("<HHIH", 22, bits, 3 if channels == 2 else 4, sub_format) + \
            SUBFORMAT_TAIL
    return body


def riff(chunks):
    """RIFF/WAVE around the chunks, the RIFF size fitting them."""
    body = b"WAVE" + b"".join(chunks)
    return struct.pack("<4sI", b"RIFF", len(body)) + body


def entry(offset, size, name):
    """One 21-byte directory entry; a name of 13 bytes has no zero byte."""
    return struct.pack("<ii13s", offset, size, name)


def archive(entries, data=b"", directory_end=None):
    """The directory of the entries, then data; DirectoryEnd fits the entries
    unless given."""
    if directory_end is None:
        directory_end = 4 + ENTRY_BYTES * len(entries)
    return struct.pack("<i", directory_end) + b"".join(entries) + data


def pattern(length, seed=0):
    """Member data in which every shift shows: no period below 251 bytes."""
    return bytes((i * 7 + seed) % 251 for i in range(length))


def without_wine_notices(stderr):
    """Standard error less wine's own notice of a thread cut off in a call to
    its server when the process ends under it, and qemu's of a signal that
    ends its guest with a core: not the program's words."""
    stderr = re.sub(rb"wine client error:[0-9a-f]+: [^\n]*\n?", b"", stderr)
    return re.sub(rb"qemu: uncaught target signal [^\n]*\n?", b"", stderr)

