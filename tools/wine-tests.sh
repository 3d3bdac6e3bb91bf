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

cmake --workflow --preset windows
