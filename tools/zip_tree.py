#!/usr/bin/env python3
"""Writes a zip of one folder so that the same files always give the same
bytes: entries sorted by name, every time stamp SOURCE_DATE_EPOCH (UTC, as a
zip's local time), MS-DOS attributes only (no owner, mode or extra field).

    tools/zip_tree.py ROOT TOP OUT   zips ROOT/TOP, its entries named TOP/...
"""
import os
import sys
import time
import zipfile

DOS_DIRECTORY, DOS_ARCHIVE = 0x10, 0x20


def entry(name, when, attributes):
    info = zipfile.ZipInfo(name, when)
    info.create_system = 0
    info.external_attr = attributes
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    root, top, out = argv[1:]
    # A zip cannot hold a time before 1980.
    when = time.gmtime(max(int(os.environ.get('SOURCE_DATE_EPOCH', '0')), 315532800))[:6]
    paths = []
    for folder, dirs, files in os.walk(os.path.join(root, top)):
        relative = os.path.relpath(folder, root).replace(os.sep, '/')
        paths.append((relative + '/', None))
        paths += [(relative + '/' + name, os.path.join(folder, name)) for name in files]
    with zipfile.ZipFile(out, 'w') as archive:
        for name, path in sorted(paths):
            if path is None:
                archive.writestr(entry(name, when, DOS_DIRECTORY), b'')
            else:
                with open(path, 'rb') as f:
                    archive.writestr(entry(name, when, DOS_ARCHIVE), f.read(),
                                     compresslevel=9)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
