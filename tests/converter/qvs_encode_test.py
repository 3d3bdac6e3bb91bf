#!/usr/bin/env python3
"""The fixture encoder's command line: a bad argument gives a usage line and
status 2, a file it cannot write its name and status 1, never a traceback."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

ENCODER = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                       'tools', 'qvs_encode.py')


def encode(*args, cwd):
    return subprocess.run([sys.executable, ENCODER] + list(args), cwd=cwd,
                          capture_output=True, timeout=60)


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.dir = self._dir.name

    def tearDown(self):
        self._dir.cleanup()

    def test_bad_arguments_give_the_usage(self):
        for args in [(), ('noise', 'a.qvs'), ('tone', 'a.qvs', '1', '440'),
                     ('tone', 'a.qvs', 'long', '440', '660'), ('tone', 'a.qvs', '1', 'nan', '660'),
                     ('tone', 'a.qvs', '-1', '440', '660'), ('chord', 'a.qvs', '1', 'inf'),
                     ('chord', 'a.qvs', '1e9', '440')]:
            with self.subTest(args=args):
                result = encode(*args, cwd=self.dir)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b'')
                self.assertIn(b'\nusage: tools/qvs_encode.py examples [DIR]\n', result.stderr)
                self.assertNotIn(b'Traceback', result.stderr)
                self.assertEqual(os.listdir(self.dir), [])

    def test_unwritable_output_is_named(self):
        result = encode('tone', 'missing/a.qvs', '0.01', '440', '660', cwd=self.dir)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         b'qvs_encode.py: missing/a.qvs: No such file or directory\n')

    def test_good_arguments_write_the_file(self):
        result = encode('chord', 'a.qvs', '0.5', '440', '550', cwd=self.dir)
        self.assertEqual((result.returncode, result.stderr), (0, b''))
        with open(os.path.join(self.dir, 'a.qvs'), 'rb') as f:
            data = f.read()
        data_bytes, pcm_bytes = struct.unpack_from('<ii', data, 4)
        # Half a second at 44100 samples per second, two 4-bit codes per byte
        # and channel, in whole groups of 8 bytes.
        self.assertEqual(data_bytes, (22050 + 7) // 8 * 8)
        self.assertEqual((pcm_bytes, len(data)), (4 * data_bytes, 24 + data_bytes))


if __name__ == '__main__':
    unittest.main(verbosity=2)
