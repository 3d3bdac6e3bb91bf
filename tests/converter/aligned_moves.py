#!/usr/bin/env python3
"""Fails when a program holds an aligned 256-bit move.

MinGW's compiler keeps the stack aligned to 16 bytes only, yet moves 256-bit
registers to and from it with moves that fault unless the address is a
multiple of 32. The vector decoder's source is therefore assembled with every
such move unaligned; this test sees that none is left in the Windows program.

Usage: aligned_moves.py --objdump PATH --program PATH
"""
import argparse
import re
import subprocess
import sys

ALIGNED = re.compile(r"\bvmov(dqa|dqa32|dqa64|aps|apd|ntdqa)\b.*%ymm")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--program", required=True)
    options = parser.parse_args()
    listing = subprocess.run([options.objdump, "-d", "--no-show-raw-insn", options.program],
                             stdin=subprocess.DEVNULL, capture_output=True, text=True,
                             check=True, timeout=300).stdout
    vector = sum(1 for line in listing.splitlines() if "%ymm" in line)
    found = [line.strip() for line in listing.splitlines() if ALIGNED.search(line)]
    for line in found[:10]:
        print(line)
    print("%d instructions on 256-bit registers, %d of them aligned moves" % (vector, len(found)))
    # A program without any would prove nothing: the vector path is in it.
    return 1 if found or vector == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
