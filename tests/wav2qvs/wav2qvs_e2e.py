#!/usr/bin/env python3
"""End-to-end cases for wav2qvs: the built program, run in a fresh temporary
directory per case, checked by its exact standard output, exit status and the
files it leaves behind; tambrix decodes what it writes.

    wav2qvs_e2e.py --program PATH --tambrix PATH [--launcher WORDS] [--windows]
                   [--command-line-runner PATH] [TestCaseName ...]

The helpers and options are those of tambrix's script (tests/converter).
"""

import argparse
import ctypes
import fcntl
import glob
import math
import os
import pty
import random
import re
import resource
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import termios
import time
import tty
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir))
sys.path.insert(0, os.path.join(HERE, os.pardir, 'converter'))
sys.path.insert(0, os.path.join(HERE, os.pardir, os.pardir, 'tools'))
import qvs_encode
import tambrix_e2e as base
from fixtures import QVS_HEADER_BYTES, chunk, riff, wav, wave_format
from console_capture import read_terminal
from tambrix_e2e import FOREIGN_NAMES, Case, file_blocks, posix_only, windows_only

TAMBRIX = None
EXTRACTOR = None
ARCPACK = None

# The header bytes tambrix does not interpret, which an original hands on.
UNINTERPRETED = [0, 1, 2, 3, 12, 13, 14, 15, 19, 23]


def samples_bytes(samples):
    return struct.pack('<%dh' % len(samples), *samples)


def tone(frames, channels=2, seed=0):
    """Two sines and a little noise, interleaved: a signal the coding
    follows closely but not exactly."""
    rng = random.Random(seed)
    out = []
    for i in range(frames):
        for c in range(channels):
            value = 9000 * math.sin(2 * math.pi * (440 + 110 * c) * i / 44100) + \
                3000 * math.sin(2 * math.pi * 1234 * i / 44100) + rng.randint(-200, 200)
            out.append(int(value))
    return out


def wave(samples, channels=2, rate=44100):
    return riff([chunk(b'fmt ', wave_format(channels=channels, rate=rate)),
                 chunk(b'data', samples_bytes(samples))])


def snr(reference, decoded):
    """Signal-to-noise ratio in dB of decoded against reference."""
    signal_power = sum(s * s for s in reference)
    noise = sum((a - b) ** 2 for a, b in zip(reference, decoded))
    return 10 * math.log10(signal_power / noise) if noise else math.inf


class Wav2qvsCase(Case):
    def decode(self, name):
        """tambrix's samples of the QVS file name (in a directory of its own,
        so that nothing else is touched)."""
        scratch = self.path('decode')
        os.makedirs(scratch, exist_ok=True)
        shutil.copyfile(self.path(name), os.path.join(scratch, 'x.qvs'))
        result = subprocess.run(base.LAUNCHER + [TAMBRIX, 'x.qvs'], cwd=scratch,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(result.stdout, b'x.qvs\r\n', result.stderr)
        with open(os.path.join(scratch, 'x.qvs.wav'), 'rb') as f:
            pcm = f.read()[44:]
        shutil.rmtree(scratch)
        return list(struct.unpack('<%dh' % (len(pcm) // 2), pcm))

    def check_qvs(self, name, frames):
        """The file is a valid QVS file of frames frames; returns its bytes."""
        data = self.read(name)
        self.assertEqual(len(data), QVS_HEADER_BYTES + frames, name)
        data_bytes, pcm_bytes = struct.unpack('<ii', data[4:12])
        self.assertEqual((data_bytes, pcm_bytes), (frames, 4 * frames), name)
        self.assertLessEqual(data[18], 88)
        self.assertLessEqual(data[22], 88)
        return data


USAGE = b'usage: wav2qvs [--] MASK...\n'


def project_version():
    """The version the top-level CMakeLists.txt gives the project."""
    with open(os.path.join(HERE, os.pardir, os.pardir, 'CMakeLists.txt')) as f:
        return re.search(r'\bVERSION\s+(\d+\.\d+\.\d+)', f.read().split('project(', 1)[1]).group(1)


class ArgumentsTest(Wav2qvsCase):
    def test_no_argument_is_a_usage_error(self):
        code, out, err = self.run_program()
        self.assertEqual((code, out, err), (2, b'', USAGE))
        self.assertEqual(self.files(), [])

    def test_options(self):
        self.write('a.wav', wave(tone(8)))
        self.write('-b.wav', wave(tone(8)))
        version = ('wav2qvs %s\r\n' % project_version()).encode()
        bad = [(['-x'], b'wav2qvs: unknown option -x\n'),
               (['a.wav', '--helpx'], b'wav2qvs: unknown option --helpx\n'),
               (['-b.wav'], b'wav2qvs: unknown option -b.wav\n'),
               (['-'], b'wav2qvs: unknown option -\n'),
               (['--'], b'')]
        for args, line in bad:
            with self.subTest(args=args):
                self.assertEqual(self.run_program(*args), (2, b'', line + USAGE))
        self.assertEqual(self.files(), ['-b.wav', 'a.wav'])
        code, out, err = self.run_program('--help')
        self.assertEqual((code, err), (0, b''))
        self.assertTrue(out.startswith(USAGE[:-1] + b'\r\n'), out)
        self.assertIn(b'--version', out)
        self.assertEqual(out.count(b'\n'), out.count(b'\r\n'))
        self.assertEqual(self.run_program('a.wav', '--version'), (0, version, b''))
        self.assertEqual(self.files(), ['-b.wav', 'a.wav'])
        self.assert_run(['--', '-b.wav', '--help'],
                        b'-b.wav\r\nNo matches for "--help"\r\n', status=1)
        self.check_qvs('-b.qvs', 8)

    def test_every_argument_is_a_mask_each_file_once(self):
        for name in ('a.wav', 'b.wav', 'c.wav'):
            self.write(name, wave(tone(8)))
        self.assert_run(['b.wav', '*.wav', 'a.wav', 'b.wav'], b'b.wav\r\na.wav\r\nc.wav\r\n')
        self.assertEqual(self.files(), ['a.qvs', 'a.wav', 'b.qvs', 'b.wav', 'c.qvs', 'c.wav'])

    def test_one_name_by_several_spellings_is_one_match(self):
        # ./a.wav and sub/../a.wav spell a.wav: it is converted once, at its
        # first spelling, and the others print nothing. A hard link is a
        # name of its own, with an output of its own.
        os.mkdir(self.path('sub'))
        self.write('a.wav', wave(tone(8)))
        os.link(self.path('a.wav'), self.path('b.wav'))
        sep = '\\' if base.WINDOWS else '/'
        self.assert_run(['a.wav', '.' + sep + 'a.wav', sep.join(['sub', '..', 'a.wav']), '*.wav'],
                        b'a.wav\r\nb.wav\r\n')
        self.check_qvs('a.qvs', 8)
        self.check_qvs('b.qvs', 8)
        self.assertEqual(self.files(), ['a.qvs', 'a.wav', 'b.qvs', 'b.wav'])

    def test_a_mask_matching_nothing_among_good_ones_is_status_1(self):
        self.write('a.wav', wave(tone(8)))
        self.write('b.wav', wave(tone(8)))
        self.assert_run(['a.wav', '*.none', 'b.wav'],
                        b'a.wav\r\nNo matches for "*.none"\r\nb.wav\r\n', status=1)
        self.assertEqual(self.files(), ['a.qvs', 'a.wav', 'b.qvs', 'b.wav'])

    def test_nothing_matched_is_status_1(self):
        self.write('a.wav', wave(tone(8)))
        self.assert_run(['*.none'], b'No matches for "*.none"\r\n', status=1)

    @posix_only('a POSIX shell and names that hold wildcards')
    def test_unquoted_mask_through_a_shell(self):
        # The shell hands over the names; a name that holds a wildcard, as
        # a name may here, is that file, not a mask of others.
        for name in ('a.wav', 'b*.wav', 'b1.wav', 'c.txt'):
            self.write(name, wave(tone(8)))
        result = subprocess.run(['sh', '-c', 'exec "$@" *.wav', 'sh'] + base.LAUNCHER +
                                [base.PROGRAM], cwd=self.dir, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b'a.wav\r\nb*.wav\r\nb1.wav\r\n', b''))
        self.assertEqual(self.files(), ['a.qvs', 'a.wav', 'b*.qvs', 'b*.wav', 'b1.qvs',
                                        'b1.wav', 'c.txt'])

    @windows_only
    def test_command_line_split_the_windows_way(self):
        # As several files dropped on the program give it; names that differ
        # only in case are one file.
        self.write('my song.wav', wave(tone(8)))
        os.mkdir(self.path('sub'))
        self.write('sub/b.wav', wave(tone(8)))
        code, out, err = self.run_command_line(
            'wav2qvs "my song.wav" Sub\\B.WAV "MY SONG.WAV" sub\\b.wav *.none')
        self.assertEqual((code, out, err), (1, b'my song.wav\r\nSub\\b.wav\r\n'
                                            b'No matches for "*.none"\r\n', b''))
        self.check_qvs('my song.qvs', 8)
        self.check_qvs('sub/b.qvs', 8)

    def test_report_names_this_program(self):
        self.write('a.wav', wave(tone(8)))
        with open('/dev/full', 'wb') as full:
            code, _, err = self.run_program('a.wav', stdout=full)
        self.assertEqual(code, 1)
        self.assertRegex(err, rb'^wav2qvs: input/output error (28|112) ')

    @windows_only
    def test_standard_error_on_a_console(self):
        code, shown, _ = self.run_on_console(stdout=subprocess.DEVNULL)
        self.assertEqual((code, shown), (2, b'usage: wav2qvs [--] MASK...\r\n'))
        self.check_report_in_other_scripts('a.wav', wave(tone(8)))


class InputTest(Wav2qvsCase):
    """Every accepted layout gives a file of its frame count; every refused
    one its line and no file."""

    def test_layouts(self):
        stereo = tone(13)
        data = chunk(b'data', samples_bytes(stereo))
        fmt = chunk(b'fmt ', wave_format())
        # A recorder stopped before it could write the sizes leaves these.
        stopped = riff([fmt, chunk(b'data', samples_bytes(stereo), size=0xffffffff)]) + b'\x11'
        cut = riff([fmt, chunk(b'data', samples_bytes(stereo), size=0x7ffffff0)]) + b'\x11'
        lying = bytearray(riff([fmt, data]))
        lying[4:8] = struct.pack('<I', 4)
        # The same 52 bytes of data as other samples; (frames, line).
        accepted = {
            'plain.wav': (riff([fmt, data]), 13, None),
            'mono.wav': (wave(tone(21, 1), channels=1), 21, None),
            'extensible.wav': (riff([chunk(b'fmt ', wave_format(sub_format=1)), data]), 13, None),
            'format_last.wav': (riff([data, fmt]), 13, None),
            'odd_chunks.wav': (riff([chunk(b'LIST', b'abc'), fmt, chunk(b'junk', b'x'), data,
                                     chunk(b'id3 ', b'12345')]), 13, None),
            'stopped.wav': (stopped, 13, None),
            'riff_size_wrong.wav': (bytes(lying), 13, None),
            'group.wav': (wave(tone(16)), 16, None),
            'c_8bit.wav': (riff([chunk(b'fmt ', wave_format(bits=8)), data]), 26,
                           '  converted from 44100 Hz, 8-bit PCM'),
            'c_24bit.wav': (riff([chunk(b'fmt ', wave_format(bits=24, sub_format=1)), data]), 8,
                            '  converted from 44100 Hz, 24-bit PCM'),
            'c_float.wav': (riff([chunk(b'fmt ', wave_format(tag=3, bits=32)),
                                  chunk(b'data', struct.pack('<12f', *[0.5] * 12))]), 6,
                            '  converted from 44100 Hz, 32-bit float'),
            'c_double.wav': (riff([chunk(b'fmt ', wave_format(tag=3, channels=1, bits=64)),
                                   chunk(b'data', struct.pack('<3d', 0.5, 1.5, -2.0))]), 3,
                             '  converted from 44100 Hz, 64-bit float, 2 samples clipped'),
            # ceil(13 * 44100 / 48000) and ceil(13 * 44100 / 8000)
            'c_48k.wav': (riff([chunk(b'fmt ', wave_format(rate=48000)), data]), 12,
                          '  converted from 48000 Hz, 16-bit PCM'),
            'c_8k.wav': (riff([chunk(b'fmt ', wave_format(rate=8000)), data]), 72,
                         '  converted from 8000 Hz, 16-bit PCM'),
        }
        kinds = '  not 8-, 16-, 24- or 32-bit PCM or 32- or 64-bit float (found '
        refused = {
            'r0_empty.wav': (riff([fmt, chunk(b'data', b'')]), '  holds no sound (0 frames)'),
            'r0_cut.wav': (cut, '  cut short: holds 13 of the 536870908 frames its header '
                                'names'),
            'r1_text.wav': (b'just some text', '  not a WAV file'),
            'r2_avi.wav': (b'RIFF\x04\x00\x00\x00AVI ', '  not a WAV file'),
            'r3_no_format.wav': (riff([data]), '  not a WAV file (no format chunk)'),
            'r4_no_data.wav': (riff([fmt]), '  not a WAV file (no data chunk)'),
            'r5_12bit.wav': (riff([chunk(b'fmt ', wave_format(bits=12)), data]),
                             kinds + '12-bit PCM)'),
            'r7_half.wav': (riff([chunk(b'fmt ', wave_format(tag=3, bits=16)), data]),
                            kinds + '16-bit float)'),
            'r8_adpcm.wav': (riff([chunk(b'fmt ', wave_format(tag=0x11, bits=4)), data]),
                             kinds + 'IMA ADPCM)'),
            'r9_six.wav': (riff([chunk(b'fmt ', wave_format(channels=6)), data]),
                           '  not mono or stereo (found 6 channels)'),
            'ra_slow.wav': (riff([chunk(b'fmt ', wave_format(rate=7999)), data]),
                            '  not 8000 to 192000 Hz (found 7999 Hz)'),
        }
        for name, (content, *_) in list(accepted.items()) + list(refused.items()):
            self.write(name, content)
        lines = []
        for name in sorted(list(accepted) + list(refused)):
            lines.append(name.encode() + b'\r\n')
            if name in refused:
                lines.append(refused[name][1].encode() + b'\r\n')
            elif accepted[name][2]:
                lines.append(accepted[name][2].encode() + b'\r\n')
        self.assert_run(['*.wav'], b''.join(lines), status=1)
        made = sorted(name[:-4] + '.qvs' for name in accepted)
        self.assertEqual(self.files(), sorted(made + list(accepted) + list(refused)))
        for name, (_, frames, _) in accepted.items():
            with self.subTest(name=name):
                self.check_qvs(name[:-4] + '.qvs', frames)
        # Mono goes to both channels alike, up to the cut last group, where
        # the right channel's missing codes read as zero.
        decoded = self.decode('mono.qvs')[:2 * 16]
        self.assertEqual(decoded[0::2], decoded[1::2])
        self.assertEqual(self.decode('stopped.qvs'), self.decode('plain.qvs'))

    @unittest.skipUnless(shutil.which('sox'), 'needs sox')
    def test_files_written_by_sox(self):
        made = {
            'stereo.wav': ['-r', '44100', '-c', '2', '-b', '16'],
            'mono.wav': ['-r', '44100', '-c', '1', '-b', '16'],
            'float.wav': ['-r', '44100', '-c', '2', '-e', 'floating-point', '-b', '32'],
            'deep.wav': ['-r', '44100', '-c', '1', '-b', '24'],
            'rate.wav': ['-r', '22050', '-c', '2', '-b', '16'],
            'take.wav': ['-r', '48000', '-c', '2', '-e', 'floating-point', '-b', '32'],
            'surround.wav': ['-r', '44100', '-c', '6', '-b', '16'],
        }
        for name, options in made.items():
            subprocess.run(['sox', '-n'] + options + [self.path(name), 'synth', '0.01', 'sine',
                                                     '440', 'vol', '0.5'],
                           check=True, stderr=subprocess.DEVNULL)
        self.assert_run(['*.wav'], b'deep.wav\r\n'
                        b'  converted from 44100 Hz, 24-bit PCM\r\n'
                        b'float.wav\r\n'
                        b'  converted from 44100 Hz, 32-bit float\r\n'
                        b'mono.wav\r\n'
                        b'rate.wav\r\n'
                        b'  converted from 22050 Hz, 16-bit PCM\r\n'
                        b'stereo.wav\r\n'
                        b'surround.wav\r\n'
                        b'  not mono or stereo (found 6 channels)\r\n'
                        b'take.wav\r\n'
                        b'  converted from 48000 Hz, 32-bit float\r\n', status=1)
        for name in ('mono', 'stereo', 'deep', 'float', 'take'):
            self.check_qvs(name + '.qvs', 441)
        # sox's 220 or 221 frames: twice as many.
        frames = len(self.read('rate.qvs')) - QVS_HEADER_BYTES
        self.assertIn(frames, (440, 442))
        self.check_qvs('rate.qvs', frames)


class NamingTest(Wav2qvsCase):
    def test_output_names(self):
        names = {'a.qvs.wav': 'a.qvs', 'b.wav': 'b.qvs', 'c.snd': 'c.snd.qvs',
                 'D.QVS.WAV': 'D.QVS', 'e.Wav': 'e.qvs'}
        for name in names:
            self.write(name, wave(tone(5)))
        blocks = b''.join(name.encode() + b'\r\n' for name in sorted(names))
        self.assert_run(['*'], blocks)
        self.assertEqual(self.files(), sorted(list(names) + list(names.values())))

    def test_directory_prefix(self):
        os.mkdir(self.path('sub'))
        self.write('sub/a.qvs.wav', wave(tone(9)))
        self.write('a.qvs.wav', b'not this one')
        separator = '\\' if base.WINDOWS else '/'
        self.assert_run(['sub' + separator + '*.wav'],
                        ('sub' + separator + 'a.qvs.wav\r\n').encode())
        self.check_qvs('sub/a.qvs', 9)
        self.assertEqual(self.files(), ['a.qvs.wav', 'sub/a.qvs', 'sub/a.qvs.wav'])

    @windows_only
    def test_names_beyond_the_code_page(self):
        for directory, name in FOREIGN_NAMES:
            with self.subTest(name=name):
                os.mkdir(self.path(directory))
                self.write(directory + '/' + name + '.wav', wave(tone(3)))
                code, out, err = self.run_program(directory + '\\*.wav')
                self.assertEqual((code, err), (0, b''))
                self.check_qvs(directory + '/' + name, 3)

    def test_console_lines(self):
        # On a terminal (wine's console on Windows) each line as it is made.
        self.write('a.wav', wave(tone(3)))
        self.write('b.wav', b'RIFF')
        code, shown, err = self.run_on_console('*.wav')
        self.assertEqual((code, err), (1, b''))
        self.assertEqual(file_blocks(shown), file_blocks(b'a.wav\r\nb.wav\r\n  not a WAV file\r\n'))


def original_qvs(frames=4000):
    """A QVS file as a game holds it: a tone coded greedily, its
    uninterpreted header bytes all set."""
    data = bytearray(qvs_encode.encode(qvs_encode.signal(frames / 44100, [440, 660]),
                                       qvs_encode.signal(frames / 44100, [550])))
    for at, value in zip(UNINTERPRETED, b'GAME\x01\x02\x03\x04\x5a\xa5'):
        data[at] = value
    return bytes(data)


IN_MOVED_FROM, IN_MOVED_TO, IN_CREATE, IN_DELETE = 0x40, 0x80, 0x100, 0x200


def directory_events(directory, action):
    """The (event, name) pairs that Linux's inotify reports for the names
    in directory while action runs: created, removed, moved from, moved to."""
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
    if fd < 0:
        raise OSError(ctypes.get_errno(), 'inotify_init1')
    data = b''
    try:
        if libc.inotify_add_watch(fd, os.fsencode(directory),
                                  IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE) < 0:
            raise OSError(ctypes.get_errno(), 'inotify_add_watch')
        action()
        while True:
            try:
                data += os.read(fd, 65536)
            except BlockingIOError:
                break
    finally:
        os.close(fd)
    events = []
    at = 0
    while at < len(data):
        _, mask, _, length = struct.unpack_from('iIII', data, at)
        events.append((mask, data[at + 16:at + 16 + length].rstrip(b'\0').decode()))
        at += 16 + length
    return events


class OriginalTest(Wav2qvsCase):
    def test_round_trip_in_place_keeps_the_original_once(self):
        original = original_qvs()
        self.write('a.qvs', original)
        subprocess.run(base.LAUNCHER + [TAMBRIX, 'a.qvs'], cwd=self.dir, check=True,
                       stdout=subprocess.DEVNULL)
        # Put back unedited, it is the original's own sound: nothing is
        # written, so a rebuilt archive differs only where sounds were edited.
        self.assert_run(['a.qvs.wav'], b'a.qvs.wav\r\n  unchanged\r\n')
        self.assertEqual(self.read('a.qvs'), original)
        self.assertEqual(self.files(), ['a.qvs', 'a.qvs.wav'])
        # One sample off is an edit.
        source = list(struct.unpack('<8000h', self.read('a.qvs.wav')[44:]))
        source[5000] += 1
        self.write('a.qvs.wav', wav(source))
        self.assert_run(['a.qvs.wav'], b'a.qvs.wav\r\n  original kept as a.qvs.bak\r\n')
        self.assertEqual(self.read('a.qvs.bak'), original)
        new = self.check_qvs('a.qvs', 4000)
        self.assertEqual([new[i] for i in UNINTERPRETED], [original[i] for i in UNINTERPRETED])
        # tambrix decodes it to the samples it came from, closely.
        self.assertGreater(snr(source, self.decode('a.qvs')), 25)

        # Edited and put back again: the backup still holds the first original.
        edited = [s // 2 for s in source]
        self.write('a.qvs.wav', wav(edited))
        self.assert_run(['a.qvs.wav'], b'a.qvs.wav\r\n')
        self.assertEqual(self.read('a.qvs.bak'), original)
        newer = self.check_qvs('a.qvs', 4000)
        self.assertEqual([newer[i] for i in UNINTERPRETED], [original[i] for i in UNINTERPRETED])
        self.assertGreater(snr(edited, self.decode('a.qvs')), 25)
        self.assertEqual(self.files(), ['a.qvs', 'a.qvs.bak', 'a.qvs.wav'])

    def test_output_name_never_missing(self):
        if base.WINDOWS or not sys.platform.startswith('linux'):
            self.skipTest('watches the folder with inotify')
        original = original_qvs(64)
        self.write('a.qvs', original)
        self.write('a.qvs.wav', wave(tone(9)))
        inode = os.stat(self.path('a.qvs')).st_ino
        events = directory_events(self.dir, lambda: self.assert_run(
            ['a.qvs.wav'], b'a.qvs.wav\r\n  original kept as a.qvs.bak\r\n'))
        # The backup is a second name the original was given, not the
        # original moved away, and the new file took the name in one rename.
        self.assertIn((IN_CREATE, 'a.qvs.bak'), events)
        self.assertIn((IN_MOVED_TO, 'a.qvs'), events)
        self.assertEqual([event for event in events if event[1] == 'a.qvs'],
                         [(IN_MOVED_TO, 'a.qvs')])
        self.assertEqual(os.stat(self.path('a.qvs.bak')).st_ino, inode)
        self.assertEqual(os.stat(self.path('a.qvs.bak')).st_nlink, 1)
        self.assertEqual(self.read('a.qvs.bak'), original)
        self.check_qvs('a.qvs', 9)

    def test_existing_backup_stays_only_if_it_is_an_original(self):
        # An older original stays the kept one; anything else under its name
        # would leave no copy of the original, so nothing is replaced.
        older = original_qvs(32)
        kinds = {'original': lambda name: self.write(name, older),
                 'other': lambda name: self.write(name, b'older'),
                 'empty': lambda name: self.write(name, b''),
                 'folder': lambda name: os.mkdir(self.path(name))}
        if not base.WINDOWS:
            kinds['dangling'] = lambda name: os.symlink('nowhere', self.path(name))
            # A link to the original itself would name the new file after
            # the replace: no copy kept at all.
            kinds['link to the original'] = lambda name: os.symlink('a.qvs', self.path(name))
        for kind, make in kinds.items():
            with self.subTest(kind=kind):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                original = original_qvs(64)
                self.write('a.qvs', original)
                make('a.qvs.bak')
                self.write('a.qvs.wav', wave(tone(7)))
                if kind == 'original':
                    self.assert_run(['a.qvs.wav'], b'a.qvs.wav\r\n')
                    self.assertEqual(self.read('a.qvs.bak'), older)
                    self.check_qvs('a.qvs', 7)
                    continue
                self.assert_run(['a.qvs.wav'], b'a.qvs.wav\r\n  a.qvs.bak exists and is not '
                                b'a QVS file\r\n', status=1)
                self.assertEqual(self.read('a.qvs'), original)
                self.assertTrue(os.path.lexists(self.path('a.qvs.bak')))
                self.assertEqual([name for name in self.files() if name != 'a.qvs.bak'],
                                 ['a.qvs', 'a.qvs.wav'])

    def test_permissions_of_the_original(self):
        # The new file takes the bits of the file it replaces; a read-only
        # one is not replaced, judged by its bits for every user, root too.
        # On Windows the bits are the read-only attribute.
        modes = [(0o444, False), (0o644, True)] if base.WINDOWS else [
            (0o600, True), (0o640, True), (0o444, False), (0o400, False), (0o604, True)]
        for mode, replaced in modes:
            with self.subTest(mode=oct(mode)):
                for name in self.files():
                    os.chmod(self.path(name), 0o644)
                    os.remove(self.path(name))
                original = original_qvs(64)
                self.write('a.qvs', original)
                os.chmod(self.path('a.qvs'), mode)
                self.write('a.qvs.wav', wave(tone(7)))
                if replaced:
                    self.assert_run(['a.qvs.wav'], b'a.qvs.wav\r\n'
                                    b'  original kept as a.qvs.bak\r\n')
                    self.check_qvs('a.qvs', 7)
                    self.assertEqual(self.read('a.qvs.bak'), original)
                else:
                    self.assert_run(['a.qvs.wav'], b'a.qvs.wav\r\n  a.qvs is read-only\r\n',
                                    status=1)
                    self.assertEqual(self.read('a.qvs'), original)
                    self.assertEqual(self.files(), ['a.qvs', 'a.qvs.wav'])
                self.assertEqual(os.stat(self.path('a.qvs')).st_mode & 0o777, mode)

    @posix_only('owners and groups')
    def test_permissions_for_another_user(self):
        # Not the owner: the group's or the others' write bit is what applies.
        if os.geteuid() != 0:
            self.skipTest('only root runs the program as another user')
        os.chmod(self.dir, 0o777)
        program = self.path('wav2qvs')
        shutil.copy(base.PROGRAM, program)

        def as_user():
            os.setgroups([5678])
            os.setgid(5678)
            os.setuid(1234)

        for mode, replaced in [(0o644, False), (0o664, True), (0o646, True)]:
            with self.subTest(mode=oct(mode)):
                original = original_qvs(64)
                self.write('a.qvs', original)
                os.chown(self.path('a.qvs'), 4321, 5678 if mode == 0o664 else 9999)
                os.chmod(self.path('a.qvs'), mode)
                self.write('a.qvs.wav', wave(tone(7)))
                result = subprocess.run(base.LAUNCHER + [program, 'a.qvs.wav'], cwd=self.dir,
                                        capture_output=True, preexec_fn=as_user, timeout=60)
                if replaced:
                    self.assertEqual((result.returncode, result.stdout),
                                     (0, b'a.qvs.wav\r\n  original kept as a.qvs.bak\r\n'))
                    self.check_qvs('a.qvs', 7)
                else:
                    self.assertEqual((result.returncode, result.stdout),
                                     (1, b'a.qvs.wav\r\n  a.qvs is read-only\r\n'))
                    self.assertEqual(self.read('a.qvs'), original)
                for name in ('a.qvs', 'a.qvs.bak'):
                    if os.path.exists(self.path(name)):
                        os.remove(self.path(name))

    @posix_only('owners and groups')
    def test_owner_and_group_of_the_original(self):
        if os.geteuid() != 0:
            self.skipTest('only root gives a file to another user')
        self.write('a.qvs', original_qvs(64))
        os.chown(self.path('a.qvs'), 1234, 5678)
        self.write('a.qvs.wav', wave(tone(7)))
        self.assert_run(['a.qvs.wav'], b'a.qvs.wav\r\n  original kept as a.qvs.bak\r\n')
        info = os.stat(self.path('a.qvs'))
        self.assertEqual((info.st_uid, info.st_gid), (1234, 5678))

    def test_original_through_a_link(self):
        # The link's target is what a game reads: kept beside itself and
        # replaced; the link stays a link.
        if base.WINDOWS and not sys.platform.startswith('linux'):
            self.skipTest('makes the link on the host')
        os.mkdir(self.path('game'))
        original = original_qvs(64)
        self.write('game/a.qvs', original)
        os.symlink(os.path.join('game', 'a.qvs'), self.path('a.qvs'))
        self.write('a.qvs.wav', wave(tone(7)))
        backup = ('Z:' + self.path('game/a.qvs.bak').replace('/', '\\') if base.WINDOWS
                  else 'game/a.qvs.bak')
        self.assert_run(['a.qvs.wav'], b'a.qvs.wav\r\n  original kept as ' +
                        backup.encode() + b'\r\n')
        self.assertEqual(os.readlink(self.path('a.qvs')), os.path.join('game', 'a.qvs'))
        self.assertEqual(self.read('game/a.qvs.bak'), original)
        self.check_qvs('game/a.qvs', 7)
        self.assertEqual(self.files(), ['a.qvs', 'a.qvs.wav', 'game/a.qvs', 'game/a.qvs.bak'])

    def test_original_through_relative_links_in_a_folder(self):
        # A link's relative path starts from the link's own folder, through a
        # chain of two; two links to one file in one batch are one output.
        if base.WINDOWS and not sys.platform.startswith('linux'):
            self.skipTest('makes the links on the host')
        os.mkdir(self.path('sub'))
        os.mkdir(self.path('game'))
        original = original_qvs(64)
        self.write('game/c.qvs', original)
        os.symlink('c.qvs', self.path('game/b.qvs'))
        os.symlink(os.path.join('..', 'game', 'b.qvs'), self.path('sub/a.qvs'))
        os.symlink(os.path.join('..', 'game', '.', 'c.qvs'), self.path('sub/d.qvs'))
        self.write('sub/a.qvs.wav', wave(tone(7)))
        self.write('sub/d.qvs.wav', wave(tone(9)))
        if base.WINDOWS:
            kept = again = 'Z:' + self.path('game/c.qvs').replace('/', '\\')
            mask = 'sub\\*.wav'
            paths = ('sub\\a.qvs.wav', 'sub\\d.qvs.wav')
        else:
            kept, again = 'sub/../game/c.qvs', 'sub/../game/./c.qvs'
            mask = 'sub/*.wav'
            paths = ('sub/a.qvs.wav', 'sub/d.qvs.wav')
        self.assert_run([mask], (paths[0] + '\r\n  original kept as ' + kept + '.bak\r\n' +
                                 paths[1] + '\r\n  same output as an earlier file: ' + again +
                                 '\r\n').encode(), status=1)
        self.assertEqual(self.read('game/c.qvs.bak'), original)
        self.check_qvs('game/c.qvs', 7)
        self.assertTrue(os.path.islink(self.path('game/b.qvs')))
        self.assertTrue(os.path.islink(self.path('sub/a.qvs')))

    def test_original_in_another_case(self):
        # The archive's upper-case name, the edit saved under a lower-case
        # one: the file of the folder is the output, and keeps its name.
        original = original_qvs(64)
        self.write('BELL.QVS', original)
        self.write('BELL.wav', wave(tone(7)))
        self.assert_run(['BELL.wav'], b'BELL.wav\r\n  original kept as BELL.QVS.bak\r\n')
        self.assertEqual(self.read('BELL.QVS.bak'), original)
        self.check_qvs('BELL.QVS', 7)
        self.assertEqual(self.files(), ['BELL.QVS', 'BELL.QVS.bak', 'BELL.wav'])
        if base.WINDOWS:
            return
        # The exact name is the file meant, whatever else the folder holds.
        self.write('BELL.qvs', original)
        self.assert_run(['BELL.wav'], b'BELL.wav\r\n  original kept as BELL.qvs.bak\r\n')
        self.check_qvs('BELL.qvs', 7)
        for name in ('BELL.qvs', 'BELL.qvs.bak'):
            os.remove(self.path(name))
        # Two such files: which one is meant cannot be told.
        self.write('Bell.Qvs', original)
        self.assert_run(['BELL.wav'], b'BELL.wav\r\n  more than one file is BELL.qvs but '
                        b'for case: BELL.QVS, Bell.Qvs\r\n', status=1)
        self.check_qvs('BELL.QVS', 7)
        self.assertEqual(self.read('Bell.Qvs'), original)

    def test_name_holding_something_else_is_left_alone(self):
        os.mkdir(self.path('d.qvs'))
        self.write('w.qvs', wav([1, 2]))
        self.write('s.qvs', original_qvs(64)[:40])
        others = ['d', 's', 'w']
        if not base.WINDOWS:
            os.symlink('nowhere', self.path('l.qvs'))
            os.symlink('/dev/full', self.path('f.qvs'))
            others += ['f', 'l']
        for name in others:
            self.write(name + '.wav', wave(tone(7)))
        before = {name: self.read(name) for name in self.files() if name != 'd.qvs'
                  and not os.path.islink(self.path(name))}
        lines = b''.join(name.encode() + b'.wav\r\n  exists and is not a QVS file\r\n'
                         for name in sorted(others))
        self.assert_run(['*.wav'], lines, status=1)
        self.assertEqual({name: self.read(name) for name in before}, before)
        self.assertEqual(sorted(self.files()), sorted(list(before) + (
            [] if base.WINDOWS else ['f.qvs', 'l.qvs'])))


class NeverHalfWrittenTest(Wav2qvsCase):
    def temporaries(self):
        """The temporary files of a.qvs there are now, a.qvs.XXXXXXXX.tmp."""
        return glob.glob(glob.escape(self.path('a.qvs')) + '.' + '[0-9a-z]' * 8 + '.tmp')

    def assert_untouched(self, original):
        self.assertEqual(self.read('a.qvs'), original)
        self.assertEqual(self.temporaries(), [])
        self.assertFalse(os.path.lexists(self.path('a.qvs.bak')))

    @posix_only('a limit on the size of the files a process writes')
    def test_full_medium(self):
        # The write fails in the header, in the data, at the last byte.
        original = original_qvs(64)
        frames = 1100
        for limit in (0, 600, QVS_HEADER_BYTES + frames - 1):
            with self.subTest(limit=limit):
                self.write('a.qvs', original)
                self.write('a.qvs.wav', wave(tone(frames)))
                self.write('b.wav', wave(tone(frames)))

                def limited():
                    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

                code, out, err = self.run_program('*.wav', preexec_fn=limited)
                self.assertEqual((code, out, err), (1, b'a.qvs.wav\r\n  write error\r\n'
                                                    b'b.wav\r\n  write error\r\n', b''))
                self.assert_untouched(original)
                self.assertEqual(self.files(), ['a.qvs', 'a.qvs.wav', 'b.wav'])

    def test_leftover_temporary_files_block_nothing(self):
        # What runs killed outright left: under the old fixed name, of every
        # kind, and under a name of today's form.
        original = original_qvs(64)
        self.write('a.qvs', original)
        self.write('a.qvs.wav', wave(tone(9)))
        os.mkdir(self.path('a.qvs.tmp'))
        leftovers = {'a.qvs.k3x9q2mf.tmp': b'half', 'target': b'kept'}
        if not base.WINDOWS:
            os.symlink('gone', self.path('a.qvs.0.tmp'))
            os.symlink('target', self.path('a.qvs.1.tmp'))
        for name, content in leftovers.items():
            self.write(name, content)
        kept = sorted(self.files())
        self.assert_run(['a.qvs.wav'], b'a.qvs.wav\r\n  original kept as a.qvs.bak\r\n')
        self.check_qvs('a.qvs', 9)
        self.assertEqual(self.read('a.qvs.bak'), original)
        self.assertEqual(sorted(self.files()), sorted(kept + ['a.qvs.bak']))
        self.assertEqual({name: self.read(name) for name in leftovers}, leftovers)
        self.assertEqual(os.listdir(self.path('a.qvs.tmp')), [])
        self.assertFalse(os.path.lexists(self.path('gone')))

    @posix_only('permission bits')
    def test_folder_that_cannot_be_written(self):
        if os.geteuid() == 0:
            self.skipTest('root writes into any folder')
        os.mkdir(self.path('locked'))
        original = original_qvs(64)
        self.write('locked/a.qvs', original)
        self.write('locked/a.qvs.wav', wave(tone(9)))
        os.chmod(self.path('locked'), 0o555)
        try:
            self.assert_run(['locked/*.wav'], b'locked/a.qvs.wav\r\n  write error\r\n',
                            status=1)
        finally:
            os.chmod(self.path('locked'), 0o755)
        self.assertEqual(self.files(), ['locked/a.qvs', 'locked/a.qvs.wav'])
        self.assertEqual(self.read('locked/a.qvs'), original)

    def test_interrupt_during_a_long_encoding(self):
        # Ten minutes of noise take the encoder long enough to be caught in
        # the middle; where the interrupt lands varies, what is left must not.
        original = original_qvs(64)
        frames = 10 * 60 * 44100
        noise = riff([chunk(b'fmt ', wave_format()), chunk(b'data', os.urandom(4 * frames))])
        keys = ('C', 'BREAK') if base.WINDOWS else (signal.SIGINT, signal.SIGTERM, signal.SIGHUP,
                                                    signal.SIGQUIT)
        for key in keys:
            with self.subTest(key=key):
                self.write('a.qvs', original)
                self.write('a.qvs.wav', noise)
                # Its header is out once the search has chosen where to start.
                process = self.start_and_interrupt(key, self.temporaries)
                if base.WINDOWS:
                    # The system's status for Ctrl+C, of which a POSIX host
                    # keeps the low byte.
                    self.assertEqual(process.returncode & 0xFF, 0xC000013A & 0xFF)
                else:
                    self.assertEqual(process.returncode, -key)
                self.assert_untouched(original)
                self.assertEqual(self.files(), ['a.qvs', 'a.qvs.wav'])

    @windows_only
    def test_process_ended_outright(self):
        # The system closes the handle of a process that is ended from
        # outside, and the delete disposition removes the file with it.
        original = original_qvs(64)
        self.write('a.qvs', original)
        self.write('a.qvs.wav', riff([chunk(b'fmt ', wave_format()),
                                      chunk(b'data', os.urandom(4 * 60 * 44100))]))
        process = subprocess.Popen(base.LAUNCHER + [base.PROGRAM, 'a.qvs.wav'], cwd=self.dir,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 120
            while not self.temporaries():
                self.assertIsNone(process.poll())
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.002)
        finally:
            process.kill()
            process.wait()
        deadline = time.monotonic() + 10
        while self.temporaries() and time.monotonic() < deadline:
            time.sleep(0.01)
        self.assert_untouched(original)

    def start_and_interrupt(self, key, ready):
        """Runs the program on a.qvs.wav and gives it the key (Ctrl+C or
        Ctrl+Break on Windows, a signal on POSIX) once ready() holds."""
        if base.WINDOWS:
            env = dict(os.environ, RUN_PROGRAM='Z:' + base.PROGRAM.replace('/', '\\'),
                       RUN_COMMAND_LINE='wav2qvs a.qvs.wav', RUN_INTERRUPT=key)
            process = subprocess.Popen(base.LAUNCHER + [base.COMMAND_LINE_RUNNER], cwd=self.dir,
                                       env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE)
        else:
            # SIGQUIT would leave a core file beside the sound.
            process = subprocess.Popen(base.LAUNCHER + [base.PROGRAM, 'a.qvs.wav'], cwd=self.dir,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, preexec_fn=lambda: resource.setrlimit(
                                           resource.RLIMIT_CORE, (0, 0)))
        try:
            deadline = time.monotonic() + 120
            while not ready():
                if process.poll() is not None or time.monotonic() > deadline:
                    self.fail('the encoding ended (%s) before it could be interrupted'
                              % process.returncode)
                time.sleep(0.002)
            if base.WINDOWS:
                process.communicate(b'\n', timeout=120)
            else:
                process.send_signal(key)
                process.communicate(timeout=120)
        finally:
            process.kill()
        return process


# The pieces in which the encoder hands its output over, each a report of
# progress: one data byte per frame.
PIECE_FRAMES = 65536

# Shows the progress line from the first report on, so that a short sound
# shows it on the fastest machine too.
SHOW_AT_ONCE = dict(os.environ, QVS_TEST_PROGRESS_AFTER_MS='0')

PROGRESS_LINE = re.compile(rb'\r  \d+ %(, \d+ (s|min) left)? *')
PROGRESS_CLEARED = re.compile(rb'(' + PROGRESS_LINE.pattern + rb')+\r +\r')


def long_wave(frames):
    """Mono noise, made quickly: the encoder takes about as long on any sound."""
    return riff([chunk(b'fmt ', wave_format(channels=1)),
                 chunk(b'data', random.Random(frames).randbytes(2 * frames))])


CONTROL_SEQUENCE = re.compile(rb'\x1b\[([0-9;?]*)([A-Za-z])')


def rendered(shown):
    """The lines a terminal shows after these bytes: a carriage return goes
    back to the line's start, a line feed to the next line. Of the control
    sequences wine's console writes, erase to the line's end and cursor
    forward count; the others only hide and show the cursor."""
    lines = [bytearray()]
    column = 0
    at = 0
    while at < len(shown):
        sequence = CONTROL_SEQUENCE.match(shown, at)
        if sequence:
            at = sequence.end()
            if sequence.group(2) == b'K':
                del lines[-1][column:]
            elif sequence.group(2) == b'C':
                column += int(sequence.group(1) or 1)
            continue
        byte = shown[at]
        at += 1
        if byte == 0x0d:
            column = 0
        elif byte == 0x0a:
            lines.append(bytearray())
            column = 0
        else:
            line = lines[-1]
            line.extend(b' ' * (column - len(line)))
            line[column:column + 1] = bytes([byte])
            column += 1
    return [bytes(line).rstrip(b' ') for line in lines]


def terminal_run(argv, cwd, env, interrupt_when=None):
    """Runs argv with a terminal (raw: no line ends translated) as standard
    output and standard error; returns the exit status and the terminal's
    bytes. interrupt_when(bytes so far) true sends SIGINT."""
    master, slave = pty.openpty()
    tty.setraw(slave)
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack('HHHH', 24, 80, 0, 0))
    process = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=slave,
                               stderr=slave)
    os.close(slave)
    interrupted = interrupt_when is None

    def interrupt(shown):
        nonlocal interrupted
        if not interrupted and interrupt_when(shown):
            process.send_signal(signal.SIGINT)
            interrupted = True

    try:
        shown = read_terminal(master, interrupt, seconds=120)
        code = process.wait(timeout=120)
    finally:
        process.kill()
        os.close(master)
    return code, shown


class ProgressCase(Wav2qvsCase):
    def setUp(self):
        super().setUp()
        self.long = long_wave(3 * PIECE_FRAMES + 100)

    def fresh(self):
        """The inputs alone: no output of an earlier run taken for an original."""
        for name in self.files():
            os.remove(self.path(name))
        self.write('a.wav', self.long)
        self.write('b.wav', wave(tone(100)))

    def piped(self):
        """A run with no terminal: its standard output and a.qvs."""
        self.fresh()
        result = subprocess.run(base.LAUNCHER + [base.PROGRAM, '*.wav'], cwd=self.dir,
                                env=SHOW_AT_ONCE, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual((result.returncode, result.stderr), (0, b''))
        self.assertEqual(file_blocks(result.stdout), [b'a.wav', b'b.wav'])
        return result.stdout, self.read('a.qvs')


class ProgressRedirectedTest(ProgressCase):
    def test_not_a_byte_when_standard_error_is_redirected(self):
        # Standard output on a terminal (wine's console on Windows), which
        # shows the line at once were standard error one too.
        out, qvs = self.piped()
        self.fresh()
        os.environ['QVS_TEST_PROGRESS_AFTER_MS'] = '0'
        try:
            code, shown, err = self.run_on_console('*.wav')
        finally:
            del os.environ['QVS_TEST_PROGRESS_AFTER_MS']
        self.assertEqual((code, err), (0, b''))
        if base.WINDOWS:
            self.assertEqual(file_blocks(shown), file_blocks(out))
        else:
            self.assertEqual(shown, out)
        self.assertEqual(self.read('a.qvs'), qvs)


class ProgressTest(ProgressCase):
    """The progress line on a terminal (wine's console on Windows): seen,
    rewritten in place, and gone before the next line, so that the terminal
    shows the lines of standard output alone."""

    def test_seen_then_cleared(self):
        out, qvs = self.piped()
        self.fresh()
        code, shown = terminal_run(base.LAUNCHER + [base.PROGRAM, '*.wav'], self.dir,
                                   SHOW_AT_ONCE)
        self.assertEqual(code, 0, shown)
        self.assertRegex(shown, rb'  \d+ %, \d+ (s|min) left')
        lines = rendered(shown)
        self.assertEqual(lines[-1], b'')
        self.assertEqual(sorted(lines[:-1]), [b'a.wav', b'b.wav'])
        if not base.WINDOWS:
            # Without the progress and what cleared it, the bytes of standard
            # output: the line of b.wav after a.wav's progress was cleared.
            self.assertEqual(PROGRESS_CLEARED.sub(b'', shown), out)
        self.assertEqual(self.read('a.qvs'), qvs)

    def test_interrupt_leaves_the_line_clear(self):
        # Wine gives the program SIGINT as Ctrl+C.
        self.write('a.wav', long_wave(10 * 60 * 44100))
        code, shown = terminal_run(
            base.LAUNCHER + [base.PROGRAM, 'a.wav'], self.dir, SHOW_AT_ONCE,
            interrupt_when=lambda shown: re.search(rb'  \d+ %', shown))
        if base.WINDOWS:
            self.assertEqual(code & 0xFF, 0xC000013A & 0xFF)
        else:
            self.assertEqual(code, -signal.SIGINT)
            self.assertRegex(shown, rb'^a\.wav\r\n(' + PROGRESS_LINE.pattern + rb')+\r +\r$')
        self.assertEqual(rendered(shown), [b'a.wav', b''])
        self.assertEqual(self.files(), ['a.wav'])


class ReadmeRoundTripTest(Wav2qvsCase):
    """The README's way back into an archive: extract, convert, edit in an
    editor that exports 48 kHz 32-bit float, wav2qvs, pack."""

    def run_tool(self, program, args, cwd, stdin=None):
        result = subprocess.run(base.LAUNCHER + [program] + args, cwd=cwd, stdin=stdin,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def test_edit_at_48_khz_float_put_back_and_packed(self):
        if not (EXTRACTOR and ARCPACK):
            self.skipTest('needs --extractor and --arcpack')
        shutil.copyfile(os.path.join(HERE, os.pardir, os.pardir, 'examples', 'sounds.arc'),
                        self.path('GAME.ARC'))
        work = self.path('work')
        os.mkdir(work)
        with open(os.path.join(work, 'list.txt'), 'wb') as listing:
            subprocess.run(base.LAUNCHER + [EXTRACTOR, '../GAME.ARC'], cwd=work, stdout=listing,
                           check=True, timeout=120)
        original = self.read('work/BELL.QVS')
        self.run_tool(TAMBRIX, ['BELL.QVS'], work)
        frames = (len(self.read('work/BELL.QVS.wav')) - 44) // 4
        # The editor's export: another sound, 32-bit float at 48 kHz, as
        # WAVE_FORMAT_EXTENSIBLE, as long as the original.
        rate = 48000
        count = frames * rate // 44100
        left = [0.4 * math.sin(2 * math.pi * 1000 * i / rate) for i in range(count)]
        right = [0.3 * math.sin(2 * math.pi * 2500 * i / rate + 1) for i in range(count)]
        pcm = struct.pack('<%df' % (2 * count), *[v for pair in zip(left, right) for v in pair])
        fmt = chunk(b'fmt ', wave_format(channels=2, rate=rate, bits=32, sub_format=3))
        self.write('work/BELL.QVS.wav', riff([fmt, chunk(b'data', pcm)]))
        self.assertEqual(self.run_tool(base.PROGRAM, ['BELL.QVS.wav'], work),
                         b'BELL.QVS.wav\r\n  converted from 48000 Hz, 32-bit float\r\n'
                         b'  original kept as BELL.QVS.bak\r\n')
        with open(os.path.join(work, 'list.txt'), 'rb') as listing:
            self.run_tool(ARCPACK, ['../NEW.ARC'], work, stdin=listing)
        # The new archive, extracted afresh: the note as it was, the sound
        # made from the edit, with the original's header bytes.
        again = self.path('again')
        os.mkdir(again)
        self.run_tool(EXTRACTOR, ['../NEW.ARC'], again)
        self.assertEqual(self.read('again/NOTES.TXT'), self.read('work/NOTES.TXT'))
        sound = self.read('again/BELL.QVS')
        self.assertEqual(sound, self.read('work/BELL.QVS'))
        self.assertEqual(self.read('work/BELL.QVS.bak'), original)
        out = -(-count * 44100 // rate)
        self.check_qvs('again/BELL.QVS', out)
        for at in UNINTERPRETED:
            self.assertEqual(sound[at], original[at], at)
        # Frame k at k / 44100 s of the edit, no delay: the tones line up.
        decoded = self.decode('again/BELL.QVS')
        ideal_left = [13107 * math.sin(2 * math.pi * 1000 * k / 44100) for k in range(out)]
        ideal_right = [9830 * math.sin(2 * math.pi * 2500 * k / 44100 + 1) for k in range(out)]
        inner = slice(200, out - 200)
        self.assertGreater(snr(ideal_left[inner], decoded[0::2][inner]), 30)
        self.assertGreater(snr(ideal_right[inner], decoded[1::2][inner]), 30)


def main():
    global TAMBRIX, EXTRACTOR, ARCPACK
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    parser.add_argument('--tambrix', required=True)
    parser.add_argument('--extractor')
    parser.add_argument('--arcpack')
    parser.add_argument('--launcher', default='')
    parser.add_argument('--windows', action='store_true')
    parser.add_argument('--command-line-runner')
    options, rest = parser.parse_known_args()
    base.PROGRAM = os.path.abspath(options.program)
    base.LAUNCHER = shlex.split(options.launcher)
    base.WINDOWS = options.windows
    if options.command_line_runner:
        base.COMMAND_LINE_RUNNER = os.path.abspath(options.command_line_runner)
    TAMBRIX = os.path.abspath(options.tambrix)
    EXTRACTOR = options.extractor and os.path.abspath(options.extractor)
    ARCPACK = options.arcpack and os.path.abspath(options.arcpack)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
