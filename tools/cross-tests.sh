#!/usr/bin/env bash
# Cross-builds the programs and the test suite for another processor with
# Debian's cross g++, and runs the whole suite there under qemu-user: the unit
# tests, the fuzz targets' replays and every end-to-end case.
#
#   tools/cross-tests.sh aarch64   # 64-bit ARM, little-endian, the portable decoder
#   tools/cross-tests.sh s390x     # IBM Z, big-endian
#   tools/cross-tests.sh armhf     # 32-bit ARMv7, hard float: 32-bit pointers and size_t
set -euo pipefail
cd "$(dirname "$0")/.."
exec </dev/null

arch=${1:-}
case $arch in
  aarch64 | s390x) triplet=$arch-linux-gnu qemu=qemu-$arch ;;
  armhf) triplet=arm-linux-gnueabihf qemu=qemu-arm ;;
  *)
    echo "usage: $0 aarch64|s390x|armhf" >&2
    exit 2
    ;;
esac
for program in "$triplet-g++" "$qemu"; do
  if ! command -v "$program" >/dev/null; then
    echo "$0: no $program; as root: apt-get install g++-$triplet qemu-user googletest" >&2
    exit 1
  fi
done

cmake --workflow --preset "$arch"
