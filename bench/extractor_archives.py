#!/usr/bin/env python3
"""Writes the extractor's benchmark archives into the current directory:
small.arc (20,000 members of 1 to 16 KiB) and large.arc (four members of
256 MiB), and with --tar also small.tar and large.tar holding the same files.

Usage: extractor_archives.py [--tar] [small] [large]   (default: both)
"""
import os
import random
import shutil
import struct
import subprocess
import sys


def write(name, sizes, noise, tar):
    if tar:
        os.mkdir(name)
    entries, offset = [], 4 + 21 * len(sizes)
    for i, size in enumerate(sizes):
        member = "M%07d.DAT" % i
        entries.append((offset, size, member))
        offset += size
    with open(name + ".arc", "wb") as arc:
        arc.write(struct.pack("<i", 4 + 21 * len(sizes)))
        for offset, size, member in entries:
            arc.write(struct.pack("<ii13s", offset, size, member.encode()))
        for offset, size, member in entries:
            out = open(os.path.join(name, member), "wb") if tar else None
            left = size
            while left:
                piece = noise[:min(left, 1 << 20)]
                arc.write(piece)
                if out:
                    out.write(piece)
                left -= len(piece)
            if out:
                out.close()
    if tar:
        subprocess.run(["tar", "-cf", name + ".tar", "-C", name, "."], check=True)
        shutil.rmtree(name)


def main():
    args = sys.argv[1:]
    tar = "--tar" in args
    names = [a for a in args if a != "--tar"] or ["small", "large"]
    random.seed(1)
    noise = random.randbytes(1 << 20)
    small = [random.randint(1024, 16384) for _ in range(20000)]
    if "small" in names:
        write("small", small, noise, tar)
    if "large" in names:
        write("large", [256 << 20] * 4, noise, tar)


if __name__ == "__main__":
    main()
