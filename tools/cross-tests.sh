#!/usr/bin/env bash
# Cross-builds both programs and the test suite for another processor with
# Debian's cross g++, and runs the whole suite there under qemu-user: the unit
# tests, the fuzz targets' replays and every end-to-end case.
#
#   tools/cross-tests.sh aarch64   # 64-bit ARM, little-endian, the portable decoder
#   tools/cross-tests.sh s390x     # IBM Z, big-endian
set -euo pipefail
cd "$(dirname "$0")/.."
exec </dev/null

arch=${1:-}
case $arch in
  aarch64 | s390x) ;;
  *)
    echo "usage: $0 aarch64|s390x" >&2
    exit 2
    ;;
esac
for program in "$arch-linux-gnu-g++" "qemu-$arch"; do
  if ! command -v "$program" >/dev/null; then
    echo "$0: no $program; as root: apt-get install g++-$arch-linux-gnu qemu-user googletest" >&2
    exit 1
  fi
done

cmake --workflow --preset "$arch"
