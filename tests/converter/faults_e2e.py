#!/usr/bin/env python3
"""End-to-end fault cases for tambrix: a full medium behind an output name and
inputs that change while the run goes on. Same command line and helpers as
tambrix_e2e.py.

    faults_e2e.py --program PATH [--launcher WORDS] [TestCaseName ...]
"""

import argparse
import os
import shlex
import subprocess
import sys
import unittest

import tambrix_e2e as base
from fixtures import qvs, wav
from tambrix_e2e import EXAMPLE_QVS, EXAMPLE_WAV, Case


class FullMediumTest(Case):
    def test_output_on_full_medium_and_the_batch_goes_on(self):
        # Only the header, a few samples, and more samples than one write takes.
        for data in (b'', bytes(range(8)), bytes(range(256)) * 1024):
            with self.subTest(data_bytes=len(data)):
                self.write('a.qvs', qvs(data))
                os.symlink('/dev/full', self.path('a.qvs.wav'))
                self.write('b.qvs', EXAMPLE_QVS)
                self.assert_run(['*.qvs'], b'a.qvs\r\n  write error\r\nb.qvs\r\n',
                                stderr=b'tambrix: a.qvs.wav: No space left on device\n')
                self.assertEqual(self.files(), ['a.qvs', 'a.qvs.wav', 'b.qvs', 'b.qvs.wav'])
                self.assertEqual(os.readlink(self.path('a.qvs.wav')), '/dev/full')
                self.assertEqual(self.read('b.qvs.wav'), EXAMPLE_WAV)
                for name in self.files():
                    os.remove(self.path(name))


    def test_cause_follows_its_line_in_one_log(self):
        # Standard output is held back when redirected; the cause waits for it.
        self.write('a.qvs', EXAMPLE_QVS)
        os.symlink('/dev/full', self.path('a.qvs.wav'))
        self.write('b.qvs', EXAMPLE_QVS)
        result = subprocess.run(base.LAUNCHER + [base.PROGRAM, '*.qvs'], cwd=self.dir,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        self.assertEqual(result.stdout, b'a.qvs\r\n  write error\r\n'
                         b'tambrix: a.qvs.wav: No space left on device\nb.qvs\r\n')


class ChangingInputTest(Case):
    def test_earlier_output_replaces_a_later_input(self):
        # a's output lands in b through a link, after b was listed but before
        # it is opened: b is read as it is by then, shorter than its data.
        self.write('a.qvs', qvs(b''))
        os.symlink('b.qvs', self.path('a.qvs.wav'))
        self.write('b.qvs', qvs(bytes(64)))
        self.write('c.qvs', EXAMPLE_QVS)
        self.assert_run(['*.qvs'], b'a.qvs\r\nb.qvs\r\n  not a valid QVS file\r\nc.qvs\r\n')
        self.assertEqual(self.files(), ['a.qvs', 'a.qvs.wav', 'b.qvs', 'c.qvs', 'c.qvs.wav'])
        self.assertEqual(self.read('b.qvs'), wav([]))
        self.assertEqual(self.read('c.qvs.wav'), EXAMPLE_WAV)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    parser.add_argument('--launcher', default='')
    options, rest = parser.parse_known_args()
    base.PROGRAM = os.path.abspath(options.program)
    base.LAUNCHER = shlex.split(options.launcher)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
