"""What the archive programs' end-to-end scripts share: their command line
and a test case that runs in a fresh directory."""
import argparse
import os
import shlex
import sys
import tempfile
import unittest


def parse(*programs):
    """Reads --program PATH, a --NAME PATH for each further program named,
    --launcher WORDS (split as a shell does), --windows and
    --command-line-runner PATH; paths come back absolute, a missing runner as
    None. Returns the options and the arguments left for unittest."""
    parser = argparse.ArgumentParser()
    for name in ("program",) + programs:
        parser.add_argument("--" + name, required=True, type=os.path.abspath)
    parser.add_argument("--launcher", default="", type=shlex.split)
    parser.add_argument("--windows", action="store_true")
    parser.add_argument("--command-line-runner", type=os.path.abspath)
    options, rest = parser.parse_known_args()
    return options, [sys.argv[0]] + rest


class WorkCase(unittest.TestCase):
    """Runs in root/work, so that anything written to root shows an escape."""

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.root = self._tmp.name
        self.work = os.path.join(self.root, "work")
        os.mkdir(self.work)

    def tearDown(self):
        self._tmp.cleanup()
