#!/usr/bin/env bash
# Cross-builds the Windows programs and runs the whole test suite under wine in
# a throw-away wine prefix.
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/wine-prefix.sh

prefix="$(mktemp -d /tmp/wineprefix.XXXXXX)"
# Under a UTF-8 locale wine maps host file names to Windows names one to one,
# which the cases with names in other scripts need.
export LC_ALL=C.UTF-8
cleanup() {
  wine_prefix_stop
  rm -rf "$prefix"
}
trap cleanup EXIT
wine_prefix_start "$prefix"

# The windows test preset runs a test that failed once more: under load,
# wine's own client in a test's child process can lose its server ("wine
# client error: ... sendmsg"), which says nothing of the program. A test that
# fails twice fails the suite.
cmake --workflow --preset windows
