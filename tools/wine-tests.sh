#!/usr/bin/env bash
# Cross-builds the Windows programs and runs the whole test suite under wine in
# a throw-away wine prefix.
set -euo pipefail
cd "$(dirname "$0")/.."

WINEPREFIX="$(mktemp -d /tmp/wineprefix.XXXXXX)"
# Under a UTF-8 locale wine maps host file names to Windows names one to one,
# which the cases with names in other scripts need.
export LC_ALL=C.UTF-8
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cleanup() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# A persistent server and a prefix made before any test: otherwise wine's
# services start during the first test, inherit its output pipe, and CTest
# waits on them for ever.
wineserver -p
wineboot -i </dev/null >/dev/null 2>&1
# A crash ends with its status at once instead of starting a debugger.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
  /v Debugger /t REG_SZ /d 'C:\no-such-debugger.exe' /f </dev/null >/dev/null 2>&1

cmake --workflow --preset windows
