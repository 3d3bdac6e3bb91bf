#!/usr/bin/env python3
"""Writes examples/sounds.arc, the example archive that the READMEs' first
examples unpack: a short QVS sound made by tools/qvs_encode.py and a text
file, stored right after the directory.

    tools/example_archive.py [OUT]   writes OUT, by default the checkout's examples/sounds.arc
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, os.pardir, 'tests')]

import fixtures  # noqa: E402
import qvs_encode  # noqa: E402

NOTES = (b'BELL.QVS is a tone of a fifth of a second, 880 Hz on the\r\n'
         b'left and 1320 Hz on the right. Convert it with tambrix BELL.QVS.\r\n')


def main(argv):
    out = argv[1] if len(argv) > 1 else os.path.join(qvs_encode.EXAMPLES, 'sounds.arc')
    bell = qvs_encode.encode(qvs_encode.signal(0.2, [880]), qvs_encode.signal(0.2, [1320]))
    members = [(b'BELL.QVS', bell), (b'NOTES.TXT', NOTES)]
    at = 4 + fixtures.ENTRY_BYTES * len(members)
    entries = []
    for name, data in members:
        entries.append(fixtures.entry(at, len(data), name))
        at += len(data)
    with open(out, 'wb') as f:
        f.write(fixtures.archive(entries, b''.join(data for _, data in members)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
