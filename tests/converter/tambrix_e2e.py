#!/usr/bin/env python3
"""End-to-end cases for tambrix: the built program, run in a fresh temporary
directory per case, checked by its exact standard output, exit status and the
files it leaves behind.

    tambrix_e2e.py --program PATH [--launcher WORDS] [--asan] [--windows]
                   [--command-line-runner PATH] [--fail-malloc LIBRARY]
                   [--failing-program PATH] [TestCaseName ...]

With --windows the program is the Windows build: it lists files in the order
of the platform's search, so the output is compared file by file in any order,
and the cases that need POSIX facilities are skipped.
"""

import argparse
import atexit
import os
import re
import resource
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
from console_capture import locale_environment, run_on_console
from fixtures import qvs, wav

PROGRAM = None
LAUNCHER = []
UNDER_ASAN = False
WINDOWS = False
COMMAND_LINE_RUNNER = None

EXAMPLE_GROUP = bytes([0x11] * 4 + [0x99] * 4)

# The worked example: predictors 100 and -100, one group of codes 1 and 9.
EXAMPLE_QVS = qvs(EXAMPLE_GROUP, left=100, right=-100)
EXAMPLE_WAV = wav([v for k in range(1, 9) for v in (100 + k, -100 - k)])


def posix_only(reason):
    return unittest.skipIf(WINDOWS_REQUESTED, 'POSIX only: ' + reason)


def windows_only(case):
    return unittest.skipUnless(WINDOWS_REQUESTED, 'Windows only')(case)


# The decorators run at import, before main() has read the options.
WINDOWS_REQUESTED = '--windows' in sys.argv

# The ANSI code page of a wine prefix made under LC_ALL=C.UTF-8, in which the
# Windows build writes redirected lines; a character it lacks becomes '?'.
ANSI = 'cp1252'

# Names beyond that code page: Cyrillic, Greek, CJK and one outside the Basic
# Multilingual Plane (which the code page shows as one '?' per UTF-16 unit).
FOREIGN_NAMES = [('Звуки', 'звук.qvs'), ('Ήχοι', 'ήχος.qvs'), ('音声', '音.qvs'),
                 ('\U0001d11e', '\U0001d11e.qvs')]


def file_blocks(output):
    """The output cut into one piece per listed file: its path line and the
    indented lines under it."""
    blocks = []
    for line in output.split(b'\r\n')[:-1]:
        if line.startswith(b'  ') and blocks:
            blocks[-1] += b'\r\n' + line
        else:
            blocks.append(line)
    return sorted(blocks)


def program_is_32_bit():
    """Whether PROGRAM is a 32-bit ELF file (its class byte)."""
    with open(PROGRAM, 'rb') as f:
        ident = f.read(5)
    return ident[:4] == b'\x7fELF' and ident[4] == 1


class Case(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix='tambrix-')
        self.dir = self._dir.name

    def tearDown(self):
        self._dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), 'wb') as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), 'rb') as f:
            return f.read()

    def files(self):
        found = []
        for root, dirs, names in os.walk(self.dir):
            for name in dirs + names:
                full = os.path.join(root, name)
                if not os.path.isdir(full) or os.path.islink(full):
                    found.append(os.path.relpath(full, self.dir))
        return sorted(found)

    def run_program(self, *args, stdout=subprocess.PIPE, preexec_fn=None):
        # A limited run keeps its address space the same from run to run.
        env = LIMITED_ENVIRONMENT if preexec_fn else None
        result = subprocess.run(LAUNCHER + [PROGRAM] + list(args), cwd=self.dir, env=env,
                                stdout=stdout, stderr=subprocess.PIPE, preexec_fn=preexec_fn,
                                timeout=60)
        return result.returncode, result.stdout, result.stderr

    def run_command_line(self, line):
        """Runs the Windows program with this command line, quotes as written."""
        env = dict(os.environ, RUN_PROGRAM='Z:' + PROGRAM.replace('/', '\\'),
                   RUN_COMMAND_LINE=line)
        result = subprocess.run(LAUNCHER + [COMMAND_LINE_RUNNER], cwd=self.dir, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        return result.returncode, result.stdout, result.stderr

    def run_on_console(self, *args, program=None, stdout=None, env=None):
        """Runs the program with a terminal as standard output (as standard
        error when stdout is given), which wine makes its console; returns the
        exit status, what the console showed and the other stream."""
        return run_on_console(LAUNCHER + [program or PROGRAM] + list(args), self.dir, stdout,
                              env=env)

    def check_report_in_other_scripts(self, name, data):
        """The fatal report names the program's file, here in a Cyrillic
        folder, and gives the system's words: on a console in their
        characters, redirected in the ANSI code page: 1252, which lacks
        Cyrillic, and a Russian locale's 1251, which holds it and the
        system's Russian words."""
        folder = 'Инструменты'
        os.mkdir(self.path(folder))
        file = os.path.basename(PROGRAM)
        program = self.path(folder + '/' + file)
        shutil.copy(PROGRAM, program)
        self.write(name, data)
        line = (rb'\A%s: input/output error 112 \([^\n]+\) at 0x[0-9a-f]+ in [A-Z]:\\[^\n]+\\'
                % re.escape(file[:-len('.exe')].encode()))
        for page, env in ((ANSI, None), ('cp1251', locale_environment('ru_RU'))):
            with self.subTest(page=page):
                if page != ANSI and env is None:
                    self.skipTest('no ru_RU locale can be compiled here (localedef, locales)')
                with open('/dev/full', 'wb') as full:
                    result = subprocess.run(LAUNCHER + [program, name], cwd=self.dir, env=env,
                                            stdout=full, stderr=subprocess.PIPE, timeout=60)
                    code, shown, _ = self.run_on_console(name, program=program, stdout=full,
                                                         env=env)
                self.assertEqual((result.returncode, code), (1, 1))
                shown_folder = folder.encode(page, 'replace')
                self.assertRegex(result.stderr, line + re.escape(shown_folder + b'\\' +
                                                                 file.encode()) + rb'\n\Z')
                text = result.stderr.decode(page).replace(shown_folder.decode(page), folder)
                self.assertEqual(shown.replace(b'\r\n', b'\n'), text.encode())

    def assert_run(self, args, stdout, status=0, stderr=b''):
        """stderr is the exact bytes, or a pattern its whole text matches."""
        code, out, err = self.run_program(*args)
        if WINDOWS:
            # The platform's search decides the order.
            self.assertTrue(out.endswith(b'\r\n') or out == b'', out)
            self.assertEqual(file_blocks(out), file_blocks(stdout))
        else:
            self.assertEqual(out, stdout)
        self.assertEqual(code, status, err)
        if isinstance(stderr, bytes):
            self.assertEqual(err, stderr)
        else:
            self.assertRegex(err, stderr)


def only_first_note(mask):
    """Standard error's note when more than one argument was given."""
    quoted = ('"%s"' if WINDOWS_REQUESTED else "'%s'") % mask
    return ('tambrix: only the first argument is used; quote the mask: tambrix %s\n'
            % quoted).encode()


def cause_line(name, posix_cause):
    """Standard error's line for a failed create or write of name: the cause
    as the C library words it, or on Windows whatever the system says."""
    if WINDOWS_REQUESTED:
        return re.compile(b'^tambrix: ' + re.escape(name) + rb': [^\n]+\n$')
    return b'tambrix: ' + name + b': ' + posix_cause + b'\n'


class ArgumentsTest(Case):
    def test_no_argument(self):
        self.assert_run([], b'Incorrect number of parameters.\r\n')
        self.assertEqual(self.files(), [])

    def test_only_the_first_argument_counts(self):
        self.write('a.qvs', EXAMPLE_QVS)
        self.write('b.qvs', EXAMPLE_QVS)
        self.assert_run(['a.qvs', 'b.qvs'], b'a.qvs\r\n', stderr=only_first_note('*.qvs'))
        self.assertEqual(self.files(), ['a.qvs', 'a.qvs.wav', 'b.qvs'])

    def test_more_arguments_change_only_standard_error(self):
        # The note's mask: the first argument when it is one, otherwise its
        # directory's files of its extension.
        sep = '\\' if WINDOWS_REQUESTED else '/'
        os.mkdir(self.path('sounds'))
        for name in ('a.qvs', 'b.qvs', 'sounds/a.QVS', 'track'):
            self.write(name, EXAMPLE_QVS)
        cases = [(['sounds%sa.QVS' % sep, 'b.qvs'], 'sounds%s*.QVS' % sep),
                 (['b*.qvs', 'a.qvs'], 'b*.qvs'),
                 (['track', 'track', 'track'], '*'),
                 (['nothing.qvs', ''], '*.qvs')]
        for args, mask in cases:
            with self.subTest(args=args):
                code, out, err = self.run_program(args[0])
                self.assertEqual(err, b'')
                self.assertEqual(self.run_program(*args), (code, out, only_first_note(mask)))

    @posix_only('a POSIX shell')
    def test_mask_the_shell_expanded(self):
        self.write('a.qvs', EXAMPLE_QVS)
        self.write('b.qvs', EXAMPLE_QVS)
        result = subprocess.run(['sh', '-c', 'exec "$@" *.qvs', 'sh'] + LAUNCHER + [PROGRAM],
                                cwd=self.dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=60)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b'a.qvs\r\n', only_first_note('*.qvs')))

    def test_mask_with_blank_is_one_mask(self):
        self.write('my song.qvs', EXAMPLE_QVS)
        self.assert_run(['my song.qvs'], b'my song.qvs\r\n')
        self.assertEqual(self.read('my song.qvs.wav'), EXAMPLE_WAV)


    @windows_only
    def test_command_line_split_the_windows_way(self):
        self.write('my song.qvs', EXAMPLE_QVS)
        os.mkdir(self.path('sub dir'))
        self.write('sub dir/b.qvs', EXAMPLE_QVS)
        cases = [
            ('tambrix "my song.qvs"', b'my song.qvs\r\n'),
            ('tambrix\tmy" "so"ng.q"vs', b'my song.qvs\r\n'),
            ('"C:\\Program Files\\tambrix.exe"   "my song.qvs" other', b'my song.qvs\r\n',
             only_first_note('*.qvs')),
            # No escape character: the backslash stays, the quote still groups.
            ('tambrix "sub dir\\"*.qvs', b'sub dir\\b.qvs\r\n'),
            ('tambrix "my song.qvs', b'my song.qvs\r\n'),
            ('tambrix "" "my song.qvs"', b'No matches for ""\r\n', only_first_note('*')),
            ('tambrix \t ', b'Incorrect number of parameters.\r\n'),
            ('"tambrix x"', b'Incorrect number of parameters.\r\n'),
        ]
        for line, stdout, *stderr in cases:
            with self.subTest(line=line):
                self.assertEqual(self.run_command_line(line), (0, stdout, b''.join(stderr)))
        self.assertEqual(self.read('my song.qvs.wav'), EXAMPLE_WAV)
        self.assertEqual(self.read('sub dir/b.qvs.wav'), EXAMPLE_WAV)

    @windows_only
    def test_command_line_beyond_the_code_page(self):
        # Started with CreateProcessW, the line holds characters that an 8-bit
        # command line would have turned into '?', a wildcard.
        os.mkdir(self.path('Мои звуки'))
        self.write('Мои звуки/звук.qvs', EXAMPLE_QVS)
        self.write('Мои звуки/Café.qvs', EXAMPLE_QVS)
        self.assertEqual(self.run_command_line('tambrix "Мои звуки\\звук.qvs" x'),
                         (0, '??? ?????\\????.qvs\r\n'.encode(ANSI),
                          only_first_note('??? ?????\\*.qvs')))
        self.assertEqual(self.files(), ['Мои звуки/Café.qvs', 'Мои звуки/звук.qvs',
                                        'Мои звуки/звук.qvs.wav'])
        self.assertEqual(self.read('Мои звуки/звук.qvs.wav'), EXAMPLE_WAV)


class MatchingTest(Case):
    def test_no_matches_in_each_form(self):
        os.mkdir(self.path('sub'))
        os.mkdir(self.path('dir1.qvs'))
        self.write('a.qvs', EXAMPLE_QVS)
        for mask in ['*.none', 'dir*.qvs', 'sub', 'missing/*.qvs', 'sub/*', 'a.qvs/']:
            with self.subTest(mask=mask):
                self.assert_run([mask], b'No matches for "' + mask.encode() + b'"\r\n')
        self.assertEqual(self.files(), ['a.qvs'])

    def write_sub_fixture(self):
        os.mkdir(self.path('sub'))
        self.write('sub/b.qvs', EXAMPLE_QVS)
        self.write('sub/A.QVS', qvs(b''))
        self.write('sub/.hidden.qvs', qvs(b''))
        self.write('sub/b.txt', EXAMPLE_QVS)
        self.write('b.qvs', b'not this one')

    @posix_only('the slash ends the directory prefix')
    def test_directory_prefix_case_free_in_byte_order(self):
        self.write_sub_fixture()
        self.assert_run(['sub/*.qvs'], b'sub/.hidden.qvs\r\nsub/A.QVS\r\nsub/b.qvs\r\n')
        self.assertEqual(self.read('sub/b.qvs.wav'), EXAMPLE_WAV)
        self.assertEqual(self.read('sub/A.QVS.wav'), wav([]))
        self.assertEqual(self.files(), ['b.qvs', 'sub/.hidden.qvs', 'sub/.hidden.qvs.wav',
                                        'sub/A.QVS', 'sub/A.QVS.wav', 'sub/b.qvs',
                                        'sub/b.qvs.wav', 'sub/b.txt'])

    @posix_only('the backslash is an ordinary character')
    def test_only_the_slash_ends_the_prefix(self):
        os.mkdir(self.path('sub\\x'))
        self.write('sub\\x/b.qvs', EXAMPLE_QVS)
        self.write('sub\\b.qvs', qvs(b''))
        self.assert_run(['sub\\x/*.qvs'], b'sub\\x/b.qvs\r\n')
        self.assert_run(['sub\\*.qvs'], b'sub\\b.qvs\r\n')
        self.assertEqual(self.files(), ['sub\\b.qvs', 'sub\\b.qvs.wav', 'sub\\x/b.qvs',
                                        'sub\\x/b.qvs.wav'])
        self.assertEqual(self.read('sub\\x/b.qvs.wav'), EXAMPLE_WAV)

    @posix_only('symbolic links')
    def test_links(self):
        os.mkdir(self.path('realdir.qvs'))
        os.symlink('realdir.qvs', self.path('linkdir.qvs'))
        os.symlink('nowhere', self.path('dangling.qvs'))
        self.write('real.qvs', qvs(b''))
        os.symlink('real.qvs', self.path('linked.qvs'))
        self.assert_run(['*.qvs'], b'dangling.qvs\r\n  not accessible\r\n'
                        b'linked.qvs\r\nreal.qvs\r\n')
        self.assertEqual(self.read('linked.qvs.wav'), wav([]))

    def test_question_mark_is_one_character(self):
        self.write('a1.qvs', qvs(b''))
        self.write('a12.qvs', qvs(b''))
        self.assert_run(['a?.qvs'], b'a1.qvs\r\n')

    @posix_only('the program matches the mask itself')
    def test_question_mark_is_one_utf8_character(self):
        self.write('éclair.qvs', qvs(b''))
        self.write('звук.qvs', qvs(b''))
        # Not UTF-8: each byte is a character of its own.
        self.write(os.fsdecode(b'\xe9t\xe9.qvs'), qvs(b''))
        self.assert_run(['?clair.qvs'], 'éclair.qvs\r\n'.encode())
        self.assert_run(['????.qvs'], 'звук.qvs\r\n'.encode())
        self.assert_run(['???.qvs'], b'\xe9t\xe9.qvs\r\n')
        self.assert_run(['??.qvs'], b'No matches for "??.qvs"\r\n')

    @windows_only
    def test_backslash_and_colon_end_the_prefix(self):
        self.write_sub_fixture()
        self.assert_run(['sub\\*.qvs'], b'sub\\.hidden.qvs\r\nsub\\A.QVS\r\nsub\\b.qvs\r\n')
        self.assertEqual(self.read('sub/b.qvs.wav'), EXAMPLE_WAV)
        self.assertEqual(self.read('sub/A.QVS.wav'), wav([]))
        # The drive of the current directory, which wine maps to /.
        self.assert_run(['Z:b.qvs'], b'Z:b.qvs\r\n  not a valid QVS file\r\n')
        self.assert_run(['Z:sub\\b.q?s'], b'Z:sub\\b.qvs\r\n')
        self.assertEqual(self.files(), ['b.qvs', 'sub/.hidden.qvs', 'sub/.hidden.qvs.wav',
                                        'sub/A.QVS', 'sub/A.QVS.wav', 'sub/b.qvs',
                                        'sub/b.qvs.wav', 'sub/b.txt'])

    @windows_only
    def test_either_separator_and_the_colon_end_the_prefix(self):
        # The search takes / as a separator; the prefix once did not, so that
        # sub/*.qvs converted the a.qvs of the current directory instead.
        os.makedirs(self.path('sub/x'))
        self.write('sub/a.qvs', EXAMPLE_QVS)
        self.write('sub/c.qvs', qvs(b''))
        self.write('sub/x/b.qvs', EXAMPLE_QVS)
        self.write('a.qvs', qvs(b''))
        self.write('c.qvs', qvs(b''))
        # The current directory's drive as wine maps it, with forward slashes.
        absolute = 'Z:' + self.dir
        cases = [
            ('sub/*.qvs', ['sub/a.qvs', 'sub/c.qvs']),
            ('sub\\x/*.qvs', ['sub\\x/b.qvs']),
            (absolute + '/sub/*.qvs', [absolute + '/sub/a.qvs', absolute + '/sub/c.qvs']),
            ('Z:sub/c.*', ['Z:sub/c.qvs']),
        ]
        for mask, paths in cases:
            with self.subTest(mask=mask):
                self.assert_run([mask], b''.join(p.encode() + b'\r\n' for p in paths))
                converted = sorted(f for f in self.files() if f.endswith('.wav'))
                self.assertEqual(converted, sorted(p[p.index('sub'):].replace('\\', '/') + '.wav'
                                                   for p in paths))
                for name in converted:
                    self.assertEqual(self.read(name), EXAMPLE_WAV if 'c.' not in name else wav([]))
                    os.remove(self.path(name))
        self.assertEqual(self.files(), ['a.qvs', 'c.qvs', 'sub/a.qvs', 'sub/c.qvs',
                                        'sub/x/b.qvs'])

    @windows_only
    def test_mask_matches_regardless_of_case(self):
        self.write('Sound.Qvs', EXAMPLE_QVS)
        self.assert_run(['*.qVS'], b'Sound.Qvs\r\n')
        self.assert_run(['SOUND.QVS'], b'Sound.Qvs\r\n')
        self.assertEqual(self.files(), ['Sound.Qvs', 'Sound.Qvs.wav'])

    @windows_only
    def test_names_beyond_the_code_page(self):
        for directory, name in FOREIGN_NAMES:
            with self.subTest(name=name):
                os.mkdir(self.path(directory))
                self.write(directory + '/' + name, qvs(b''))
                path = directory + '\\' + name
                for mask in [path, directory + '\\*.qvs']:
                    code, out, err = self.run_program(mask)
                    self.assertEqual((code, err), (0, b''))
                    if len(path.encode('utf-16-le')) == 2 * len(path):
                        self.assertEqual(out, path.encode(ANSI, 'replace') + b'\r\n')
                    else:
                        self.assertRegex(out, rb'^\?+\\\?+\.qvs\r\n$')
                    self.assertEqual(self.read(directory + '/' + name + '.wav'), wav([]))

    @windows_only
    def test_name_beyond_the_code_page_is_no_mask(self):
        # Once the name reached the program as ????.qvs and matched Café.qvs.
        self.write('Café.qvs', EXAMPLE_QVS)
        self.write('звук.qvs', EXAMPLE_QVS)
        self.assert_run(['звук.qvs'], b'????.qvs\r\n')
        self.assertEqual(self.files(), ['Café.qvs', 'звук.qvs', 'звук.qvs.wav'])

    @windows_only
    def test_code_page_names_keep_their_bytes_when_redirected(self):
        self.write('Café.qvs', EXAMPLE_QVS)
        self.write('Grüße.QVS', b'short')
        self.assert_run(['*.qvs'], b'Caf\xe9.qvs\r\nGr\xfc\xdfe.QVS\r\n  not a valid QVS file\r\n')
        self.assert_run(['Crème*'], b'No matches for "Cr\xe8me*"\r\n')
        self.assertEqual(self.read('Café.qvs.wav'), EXAMPLE_WAV)

    @windows_only
    def test_character_across_a_full_console_buffer(self):
        # The é straddles the end of the 4096-byte buffer: its two bytes are
        # written out apart and still make one character.
        mask = 'a' * (4095 - len('No matches for "')) + 'é*'
        self.assert_run([mask], b'No matches for "' + mask.encode(ANSI) + b'"\r\n')

    @windows_only
    def test_console_shows_the_characters_of_the_names(self):
        self.write('Café.qvs', EXAMPLE_QVS)
        self.write('звук.qvs', b'short')
        code, shown, err = self.run_on_console('*.qvs')
        self.assertEqual((code, err), (0, b''))
        self.assertEqual(file_blocks(shown),
                         file_blocks('Café.qvs\r\nзвук.qvs\r\n  not a valid QVS file\r\n'.encode()))
        code, shown, err = self.run_on_console('Ήχος*')
        self.assertEqual((code, shown, err), (0, 'No matches for "Ήχος*"\r\n'.encode(), b''))


class BatchTest(Case):
    @posix_only('a dangling symbolic link as the file that cannot be opened')
    def test_mixed_batch_in_order(self):
        self.write('a.qvs', EXAMPLE_QVS)
        os.symlink('gone', self.path('b.qvs'))
        self.write('c.qvs', b'RIFF but not really a sound file at all')
        self.write('d.qvs', qvs(b'\x00' * 7, data_bytes=8))
        self.assert_run(['*.qvs'], b'a.qvs\r\nb.qvs\r\n  not accessible\r\n'
                        b'c.qvs\r\n  not a valid QVS file\r\n'
                        b'd.qvs\r\n  not a valid QVS file\r\n')
        self.assertEqual(self.files(), ['a.qvs', 'a.qvs.wav', 'b.qvs', 'c.qvs', 'd.qvs'])

    @posix_only('a FIFO')
    def test_fifo_does_not_stall_the_batch(self):
        os.mkfifo(self.path('a.qvs'))
        self.write('b.qvs', EXAMPLE_QVS)
        self.assert_run(['*.qvs'], b'a.qvs\r\n  not a valid QVS file\r\nb.qvs\r\n')
        self.assertEqual(self.read('b.qvs.wav'), EXAMPLE_WAV)

    @posix_only('a FIFO')
    def test_fifo_as_output_does_not_stall_the_batch(self):
        self.write('a.qvs', EXAMPLE_QVS)
        os.mkfifo(self.path('a.qvs.wav'))
        self.write('b.qvs', EXAMPLE_QVS)
        self.assert_run(['*.qvs'], b'a.qvs\r\n  write error\r\nb.qvs\r\n',
                        stderr=cause_line(b'a.qvs.wav', b'No such device or address'))
        self.assertEqual(self.read('b.qvs.wav'), EXAMPLE_WAV)

    @windows_only
    def test_mixed_batch(self):
        self.write('a.qvs', EXAMPLE_QVS)
        self.write('c.qvs', b'RIFF but not really a sound file at all')
        self.write('d.qvs', qvs(b'\x00' * 7, data_bytes=8))
        self.assert_run(['*.qvs'], b'a.qvs\r\nc.qvs\r\n  not a valid QVS file\r\n'
                        b'd.qvs\r\n  not a valid QVS file\r\n')
        self.assertEqual(self.files(), ['a.qvs', 'a.qvs.wav', 'c.qvs', 'd.qvs'])

    def test_star_meets_wave_written_earlier(self):
        self.write('a.qvs', EXAMPLE_QVS)
        self.assert_run(['a.qvs'], b'a.qvs\r\n')
        self.assert_run(['*'], b'a.qvs\r\na.qvs.wav\r\n  not a valid QVS file\r\n')
        self.assertEqual(self.files(), ['a.qvs', 'a.qvs.wav'])
        self.assertEqual(self.read('a.qvs.wav'), EXAMPLE_WAV)

    def test_negative_sizes_are_not_valid(self):
        self.write('a.qvs', qvs(EXAMPLE_GROUP, data_bytes=-8, pcm_bytes=-32))
        self.write('b.qvs', EXAMPLE_QVS)
        self.assert_run(['*'], b'a.qvs\r\n  not a valid QVS file\r\nb.qvs\r\n')
        self.assertEqual(self.files(), ['a.qvs', 'b.qvs', 'b.qvs.wav'])


class OutputTest(Case):
    def test_exact_wave_bytes(self):
        self.write('empty.qvs', qvs(b''))
        self.write('eight.qvs', EXAMPLE_QVS + b'trailing bytes are ignored')
        self.write('track', qvs(b''))
        self.assert_run(['*'], b'eight.qvs\r\nempty.qvs\r\ntrack\r\n')
        self.assertEqual(len(EXAMPLE_WAV), 76)
        self.assertEqual(self.read('eight.qvs.wav'), EXAMPLE_WAV)
        self.assertEqual(self.read('empty.qvs.wav'), wav([]))
        self.assertEqual(self.read('track.wav'), wav([]))

    def test_existing_output_is_replaced(self):
        self.write('a.qvs', EXAMPLE_QVS)
        self.write('a.qvs.wav', b'\xee' * 1000)
        self.assert_run(['a.qvs'], b'a.qvs\r\n')
        self.assertEqual(self.read('a.qvs.wav'), EXAMPLE_WAV)

    def test_output_path_is_a_directory(self):
        self.write('a.qvs', EXAMPLE_QVS)
        os.mkdir(self.path('a.qvs.wav'))
        self.write('b.qvs', EXAMPLE_QVS)
        self.assert_run(['*.qvs'], b'a.qvs\r\n  write error\r\nb.qvs\r\n',
                        stderr=cause_line(b'a.qvs.wav', b'Is a directory'))
        self.assertEqual(os.listdir(self.path('a.qvs.wav')), [])
        self.assertEqual(self.read('b.qvs.wav'), EXAMPLE_WAV)

    def test_output_linked_to_its_input_is_refused(self):
        links = [('hard', lambda target, name: os.link(self.path(target), name)),
                 ('symbolic', os.symlink),
                 ('symbolic, absolute', lambda target, name: os.symlink(self.path(target), name))]
        for kind, make in links:
            with self.subTest(link=kind):
                self.write('a.qvs', EXAMPLE_QVS)
                make('a.qvs', self.path('a.qvs.wav'))
                self.write('b.qvs', EXAMPLE_QVS)
                self.assert_run(['*.qvs'], b'a.qvs\r\n  write error\r\nb.qvs\r\n',
                                stderr=cause_line(b'a.qvs.wav', b'Operation not permitted'))
                self.assertEqual(self.read('a.qvs'), EXAMPLE_QVS)
                self.assertEqual(self.read('b.qvs.wav'), EXAMPLE_WAV)
                self.assertEqual(self.files(), ['a.qvs', 'a.qvs.wav', 'b.qvs', 'b.qvs.wav'])
                for name in self.files():
                    os.remove(self.path(name))

    @windows_only
    def test_existing_hidden_output_is_refused(self):
        # Replacing a hidden file by a normal one is refused by the system.
        self.write('a.qvs', EXAMPLE_QVS)
        self.write('a.qvs.wav', b'old')
        try:
            # Where wine keeps the file attributes: hidden.
            os.setxattr(self.path('a.qvs.wav'), 'user.DOSATTRIB', b'0x2')
        except OSError as error:
            self.skipTest('no extended attributes here for wine\'s file attributes: %s' % error)
        self.assert_run(['a.qvs'], b'a.qvs\r\n  write error\r\n',
                        stderr=cause_line(b'a.qvs.wav', None))
        self.assertEqual(self.read('a.qvs.wav'), b'old')

    @posix_only('symbolic links')
    def test_output_in_missing_directory_through_link(self):
        os.symlink('missing/out.wav', self.path('a.qvs.wav'))
        self.write('a.qvs', EXAMPLE_QVS)
        self.assert_run(['a.qvs'], b'a.qvs\r\n  write error\r\n',
                        stderr=cause_line(b'a.qvs.wav', b'No such file or directory'))


# An emulator's threads each take an arena of the C library's allocator, whose
# reservation comes and goes at its own pace: under a limit on the address
# space one arena keeps the runs alike.
LIMITED_ENVIRONMENT = dict(os.environ, MALLOC_ARENA_MAX='1')


def waits_on_a_pipe(pid):
    """True while the process sleeps in a write to a pipe, as far as the
    host shows it (a host that hides the wait channel: asleep twice in a
    row)."""
    for _ in range(2):
        try:
            with open('/proc/%d/wchan' % pid) as f:
                channel = f.read()
            with open('/proc/%d/stat' % pid) as f:
                state = f.read().rsplit(')', 1)[1].split()[0]
        except OSError:
            return False
        if 'pipe' in channel:
            return True
        if channel not in ('', '0') or state != 'S':
            return False
        time.sleep(0.05)
    return True


POSIX_REPORT = re.compile(rb'^tambrix: input/output error 28 \(No space left on device\) '
                          rb'at 0x[0-9a-f]+ in /[^\n]+/tambrix\n$')
WINDOWS_REPORT = re.compile(rb'^tambrix: input/output error 112 \(Disk full\) '
                            rb'at 0x[0-9a-f]+ in [A-Z]:\\[^\n]+\\tambrix\.exe\n$')


class FailuresTest(Case):
    # The address space that the launcher and the program take before they
    # read any file: (the most at any time, what they hold once started);
    # measured once, by the first case that needs it.
    start_address_space = None

    def measure_start(self):
        """Runs the program without an argument into a full pipe, so that it
        waits to write its line, and reads its address space meanwhile."""
        reader, writer = os.pipe()
        os.set_blocking(writer, False)
        for piece in (1 << 16, 1):
            try:
                while True:
                    os.write(writer, bytes(piece))
            except BlockingIOError:
                pass
        os.set_blocking(writer, True)
        process = subprocess.Popen(LAUNCHER + [PROGRAM], cwd=self.dir, env=LIMITED_ENVIRONMENT,
                                   stdin=subprocess.DEVNULL, stdout=writer,
                                   stderr=subprocess.DEVNULL)
        os.close(writer)
        try:
            deadline = time.monotonic() + 60
            while not waits_on_a_pipe(process.pid):
                if process.poll() is not None or time.monotonic() > deadline:
                    self.fail('the program did not wait to write its line (status %s)'
                              % process.returncode)
                time.sleep(0.005)
            with open('/proc/%d/status' % process.pid) as f:
                sizes = dict(line.split(':', 1) for line in f if line.startswith('Vm'))
            peak, held = (int(sizes[key].split()[0]) << 10 for key in ('VmPeak', 'VmSize'))
        finally:
            while os.read(reader, 1 << 16):
                pass
            os.close(reader)
            process.wait()
        self.assertEqual(process.returncode, 0)
        return peak, held

    def address_space(self, room):
        """A limit on the address space of what run_program starts: room
        bytes beyond what the launcher and the program hold once started,
        and never less than they take while starting. Natively that is a few
        MiB; an emulator holds hundreds (its code buffer alone 128 MiB), and
        while it starts it maps and frees more."""
        if not os.path.exists('/proc/self/status'):
            self.skipTest('no /proc to measure the program\'s own address space')
        if FailuresTest.start_address_space is None:
            FailuresTest.start_address_space = self.measure_start()
        peak, held = FailuresTest.start_address_space
        limit_bytes = max(peak, held + room)

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (limit_bytes, limit_bytes))

        return limit

    def test_console_on_full_medium(self):
        self.write('a.qvs', EXAMPLE_QVS)
        with open('/dev/full', 'wb') as full:
            code, _, err = self.run_program('a.qvs', stdout=full)
        self.assertEqual(code, 1)
        self.assertRegex(err, WINDOWS_REPORT if WINDOWS else POSIX_REPORT)
        # The buffered console went out only at the end, after the conversion.
        self.assertEqual(self.read('a.qvs.wav'), EXAMPLE_WAV)

    @windows_only
    def test_report_names_the_program_in_its_characters(self):
        self.check_report_in_other_scripts('a.qvs', EXAMPLE_QVS)

    def test_console_reader_gone(self):
        self.write('a.qvs', EXAMPLE_QVS)
        reader, writer = os.pipe()
        os.close(reader)
        try:
            code, _, err = self.run_program('a.qvs', stdout=writer)
        finally:
            os.close(writer)
        # The failed console write ends the run with the report, not a signal.
        self.assertEqual(code, 1)
        self.assertIn(b'input/output error', err)
        self.assertEqual(self.read('a.qvs.wav'), EXAMPLE_WAV)

    @posix_only('an address-space limit')
    def test_not_enough_memory_skips_the_file(self):
        if UNDER_ASAN:
            self.skipTest('the address sanitizer cannot run under an address-space limit')
        if LAUNCHER and program_is_32_bit():
            # qemu-user reserves a 32-bit guest's whole address space as it
            # starts, so a limit on the emulator no longer reaches the guest.
            self.skipTest('an emulated 32-bit program is not bound by the emulator\'s limit')
        data_bytes = 0x1fffffff
        self.write('big.qvs', qvs(b'', data_bytes=data_bytes))
        os.truncate(self.path('big.qvs'), 24 + data_bytes)
        self.write('small.qvs', EXAMPLE_QVS)

        # The data buffer alone (512 MiB) does not fit; the samples need only
        # a small slice buffer beside it.
        code, out, err = self.run_program('*.qvs', preexec_fn=self.address_space(256 << 20))
        self.assertEqual(out, b'big.qvs\r\n  not enough memory\r\nsmall.qvs\r\n')
        self.assertEqual((code, err), (0, b''))
        self.assertEqual(self.files(), ['big.qvs', 'small.qvs', 'small.qvs.wav'])
        self.assertEqual(self.read('small.qvs.wav'), EXAMPLE_WAV)

    @posix_only('an address-space limit')
    def test_samples_need_no_room_of_their_own(self):
        if UNDER_ASAN:
            self.skipTest('the address sanitizer cannot run under an address-space limit')
        # 16 MiB of zero codes from a zero start decode to 64 MiB of silence,
        # made under a limit that holds the data but not the samples.
        data_bytes = 16 << 20
        self.write('big.qvs', qvs(b'', data_bytes=data_bytes))
        os.truncate(self.path('big.qvs'), 24 + data_bytes)
        code, out, err = self.run_program('big.qvs', preexec_fn=self.address_space(48 << 20))
        self.assertEqual((code, out, err), (0, b'big.qvs\r\n', b''))
        pcm_bytes = 4 * data_bytes
        with open(self.path('big.qvs.wav'), 'rb') as f:
            self.assertEqual(f.read(44)[40:], struct.pack('<I', pcm_bytes))
            zeros = bytes(1 << 20)
            for _ in range(pcm_bytes >> 20):
                self.assertEqual(f.read(1 << 20), zeros)
            self.assertEqual(f.read(), b'')


OUT_OF_MEMORY_REPORT = re.compile(rb'^tambrix: not enough memory at 0x[0-9a-f]+ in [^\n]+\n$')


class OutOfMemoryTest(Case):
    """Every allocation of a small batch failing in turn, from one on or that
    one alone: the run ends in one of the documented ways, whichever it is."""

    def run_failing(self, count_file=None, **settings):
        env = dict(os.environ, **settings)
        if FAILING_PROGRAM:
            program = FAILING_PROGRAM
            if count_file:
                env['FAIL_COUNT_FILE'] = 'Z:' + count_file.replace('/', '\\')
        else:
            program = PROGRAM
            if count_file:
                env['FAIL_COUNT_FILE'] = count_file
            # An emulator hands the library to the program it runs, not to
            # itself.
            env['QEMU_SET_ENV' if LAUNCHER else 'LD_PRELOAD'] = (
                'LD_PRELOAD=' + FAIL_MALLOC if LAUNCHER else FAIL_MALLOC)
        result = subprocess.run(LAUNCHER + [program, '*.qvs'], cwd=self.dir, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        return result.returncode, result.stdout, result.stderr

    @staticmethod
    def blocks(out):
        """Each listed file's lines: its path, then the indented ones."""
        blocks = []
        for line in out.split(b'\r\n')[:-1]:
            if line.startswith(b'  ') and blocks:
                blocks[-1].append(line)
            else:
                blocks.append([line])
        return blocks

    def test_every_allocation_failing_in_turn(self):
        if not (FAIL_MALLOC or FAILING_PROGRAM):
            self.skipTest('needs --fail-malloc (a POSIX build without the sanitizers) or '
                          '--failing-program (the Windows build)')
        self.write('a.qvs', EXAMPLE_QVS)
        self.write('b.qvs', b'short')
        self.write('c.qvs', qvs(bytes(range(256)) * 64, left=-3000, left_index=40))
        valid = [b'a.qvs', b'c.qvs']
        with tempfile.TemporaryDirectory(prefix='tambrix-count-') as elsewhere:
            count_file = os.path.join(elsewhere, 'count')
            code, out, err = self.run_failing(count_file)
            self.assertEqual((code, err), (0, b''))
            with open(count_file, 'rb') as f:
                calls = int(f.read())
        normal = {block[0]: block for block in self.blocks(out)}
        self.assertEqual(sorted(normal), [b'a.qvs', b'b.qvs', b'c.qvs'])
        self.assertEqual(normal[b'b.qvs'], [b'b.qvs', b'  not a valid QVS file'])
        outputs = {name: self.read(name.decode() + '.wav') for name in valid}
        # The buffers of both files and the names around them at least.
        self.assertGreaterEqual(calls, 6)

        reports = 0
        skipped = 0
        for only in ('', '1'):
            for first in range(calls + 1):
                label = 'allocation %d%s fails' % (first, '' if only else ' and every later one')
                with self.subTest(label):
                    for name in valid:
                        if os.path.exists(self.path(name.decode() + '.wav')):
                            os.remove(self.path(name.decode() + '.wav'))
                    code, out, err = self.run_failing(FAIL_ALLOCATION=str(first), FAIL_ONLY=only)
                    # Never a signal, nor any other end.
                    self.assertIn(code, (0, 1), err)
                    # Whole lines only, each file's block as in a normal run
                    # or, for a valid file, with the one line for its buffers.
                    self.assertTrue(out == b'' or out.endswith(b'\r\n'), out)
                    listed = self.blocks(out)
                    names = [block[0] for block in listed]
                    self.assertEqual(len(set(names)), len(names), out)
                    for at, block in enumerate(listed):
                        self.assertIn(block[0], normal, out)
                        # The report may cut the last file's lines short.
                        cut = code == 1 and at == len(listed) - 1
                        if block != normal[block[0]] and not (
                                cut and block == normal[block[0]][:len(block)]):
                            self.assertIn(block[0], valid, out)
                            self.assertEqual(block, [block[0], b'  not enough memory'], out)
                            skipped += 1
                    if code == 0:
                        self.assertEqual(err, b'')
                        self.assertEqual(sorted(names), sorted(normal))
                    else:
                        self.assertRegex(err, OUT_OF_MEMORY_REPORT)
                        reports += 1
                    # An output is whole or not there: the run never ends
                    # inside one.
                    for name in valid:
                        wav_path = self.path(name.decode() + '.wav')
                        skipped_here = [name, b'  not enough memory'] in listed
                        if os.path.exists(wav_path):
                            self.assertFalse(skipped_here, out)
                            self.assertEqual(self.read(name.decode() + '.wav'), outputs[name])
                        elif code == 0:
                            self.assertTrue(skipped_here, out)
                    self.assertEqual(sorted(f for f in self.files() if not f.endswith('.wav')),
                                     ['a.qvs', 'b.qvs', 'c.qvs'])
        # Both ends were met: the report, and a file skipped as the batch
        # went on.
        self.assertGreater(reports, 0)
        self.assertGreater(skipped, 0)


FAIL_MALLOC = None
FAILING_PROGRAM = None


def main():
    global PROGRAM, LAUNCHER, UNDER_ASAN, WINDOWS, COMMAND_LINE_RUNNER, FAIL_MALLOC
    global FAILING_PROGRAM
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    parser.add_argument('--launcher', default='')
    parser.add_argument('--asan', action='store_true')
    parser.add_argument('--windows', action='store_true')
    parser.add_argument('--command-line-runner')
    parser.add_argument('--fail-malloc', help='the preload library that makes malloc fail')
    parser.add_argument('--failing-program', help='tambrix with a failing allocator (Windows)')
    options, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(options.program)
    LAUNCHER = shlex.split(options.launcher)
    UNDER_ASAN = options.asan
    WINDOWS = options.windows
    if options.command_line_runner:
        COMMAND_LINE_RUNNER = os.path.abspath(options.command_line_runner)
    if options.fail_malloc:
        FAIL_MALLOC = os.path.abspath(options.fail_malloc)
        # The loader splits LD_PRELOAD at blanks and colons, which the
        # checkout's path may hold: the library goes where none are.
        if re.search(r'[\s:]', FAIL_MALLOC):
            place = tempfile.mkdtemp(prefix='fail-malloc-', dir='/tmp')
            atexit.register(shutil.rmtree, place, True)
            FAIL_MALLOC = shutil.copy(FAIL_MALLOC, place)
    if options.failing_program:
        FAILING_PROGRAM = os.path.abspath(options.failing_program)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
