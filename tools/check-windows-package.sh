#!/usr/bin/env bash
# Checks the Windows zip of dist/ (cmake --workflow --preset dist): its
# contents, every text file plain ASCII with CR LF and free of advice that
# holds only on POSIX, then unpacks it into a fresh wine prefix and runs
# each program and every cmd block of README.txt from the unpacked folder,
# with nothing else on their path.
#
# Needs, besides what the Windows build needs (g++-mingw-w64-x86-64-posix,
# wine, wine64): groff-base, which renders the manual pages as text.
set -euo pipefail
cd "$(dirname "$0")/.."
exec </dev/null

fail() {
  echo "check-windows-package: $*" >&2
  exit 1
}
step() { echo "check-windows-package: $*"; }

source tools/wine-prefix.sh

work=$(mktemp -d)
export LC_ALL=C.UTF-8
# The programs must find every DLL they load among the system's own.
unset WINEPATH
cleanup() {
  wine_prefix_stop
  rm -rf "$work"
}
trap cleanup EXIT

build=build/dist
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt" 2>/dev/null) ||
  true
zip="dist/qvs-tools-$version-win64.zip"
[[ -n $version && -f $zip ]] || fail "no Windows zip in dist/; run cmake --workflow --preset dist first"

step "a fresh wine prefix"
wine_prefix_start "$work/prefix"

step "contents, then the programs from the unpacked folder"
PYTHONPATH=tests python3 - "$zip" "$version" "$WINEPREFIX/drive_c" $(cat "$build/programs.txt") <<'PYTHON'
import os
import re
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

import fixtures

zip_path, version, drive_c, *tools = sys.argv[1:]
top = f"qvs-tools-{version}-win64"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


programs = [f"{tool}.exe" for tool in tools]
texts = ["README.txt", "LICENSE.txt"] + [f"{tool}.txt" for tool in tools]
examples = [f"examples/{name}" for name in sorted(os.listdir("examples"))
            if name.endswith((".qvs", ".arc"))]
with zipfile.ZipFile(zip_path) as archive:
    names = sorted(info.filename for info in archive.infolist() if not info.is_dir())
    page = f"qvs-tools-{version}.html"
    check(names == sorted(f"{top}/{name}" for name in programs + texts + examples + [page]),
          f"the zip holds {names}")
    archive.extractall(drive_c)
folder = Path(drive_c, top)
for name in examples:
    check((folder / name).read_bytes() == Path(name).read_bytes(), f"{name} differs")
check((folder / page).read_bytes() == Path("dist", page).read_bytes(), f"{page} differs")

# Advice that holds only with a POSIX shell: a shell prompt, a command
# written with single quotes (cmd keeps them as part of the argument; the
# PowerShell lines of README.txt may use them), "\" as an ordinary character.
posix_only = [
    (re.compile(rb"^\s*\$ ", re.M), "a POSIX shell prompt"),
    (re.compile(rb"^\s*(?:[A-Z]:\\[^>\r\n]*>)?(?:%s)\b[^\r\n]*'" %
                b"|".join(re.escape(t.encode()) for t in tools), re.M),
     "a command with single quotes"),
    (re.compile(rb"\\[^\r\n]{0,40}\bordinary\s+character|backslash is not a directory", re.I),
     "a backslash as an ordinary character"),
]
for name in texts:
    path = folder / name
    data = path.read_bytes() if path.is_file() else b""
    check(data.count(b"\n") > 10, f"{name} is all but empty")
    check(data.count(b"\n") == data.count(b"\r\n"), f"{name} has lines without CR LF")
    check(b"\r\r" not in data, f"{name} has a doubled CR")
    check(all(32 <= byte < 127 or byte in b"\r\n" for byte in data),
          f"{name} holds other bytes than printable ASCII and line ends")
    for pattern, what in posix_only:
        found = pattern.search(data)
        check(not found, f"{name} holds {what}: {found and found.group(0)!r}")
for page in tools:
    text = (folder / f"{page}.txt").read_bytes()
    # A page has no PowerShell lines: any quoted mask is the POSIX shell's.
    found = re.search(rb"'[^'\s]*[*?][^'\s]*'", text)
    check(not found, f"{page}.txt quotes a mask with single quotes: {found and found.group(0)!r}")
    check(text.startswith(page.upper().encode() + b"(1)"), f"{page}.txt is not its page")
    check(version.encode() in text, f"{page}.txt does not show {version}")

# The DLLs every Windows installation has; nothing of the compiler's own.
system_dlls = {"kernel32.dll", "msvcrt.dll", "ntdll.dll", "advapi32.dll", "user32.dll", "shell32.dll"}
for name in programs:
    path = folder / name
    headers = subprocess.run(["x86_64-w64-mingw32-objdump", "-h", "-p", str(path)],
                             capture_output=True, text=True, check=True).stdout
    imports = {dll.lower() for dll in re.findall(r"DLL Name: (\S+)", headers)}
    check(imports and imports <= system_dlls, f"{name} imports {sorted(imports)}")
    check(".debug_" not in headers, f"{name} is not stripped")
    data = path.read_bytes()
    fields = {"FileVersion": f"{version}.0", "ProductVersion": version,
              "ProductName": "QVS tools", "OriginalFilename": name,
              "LegalCopyright": "Copyright (c) "}
    for field, value in fields.items():
        wide = lambda text: text.encode("utf-16-le")
        # A version string: its key, padding to 4 bytes, then the value.
        found = re.search(re.escape(wide(field)) + b"\0\0(?:\0\0)?" + re.escape(wide(value)), data)
        check(found, f"{name}: no {field} {value!r} in its version resource")
    check(b'level="asInvoker"' in data and b"supportedOS" in data, f"{name}: no manifest")


def wine(program, args, cwd):
    windows_path = "C:\\" + top + "\\" + program
    return subprocess.run(["wine", windows_path] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=120)


# One 8-byte group from starting predictors 100 and -100 at step index 0:
# every code 1 adds 1 on the left, every code 9 takes 1 on the right.
sound = fixtures.qvs(bytes([0x11] * 4 + [0x99] * 4), left=100, right=-100)
wave = fixtures.wav([v for k in range(1, 9) for v in (100 + k, -100 - k)])
member = bytes(range(256)) + bytes(range(44))

with tempfile.TemporaryDirectory() as tmp:
    Path(tmp, "tone.qvs").write_bytes(sound)
    result = wine("tambrix.exe", ["tone.qvs"], tmp)
    check((result.returncode, result.stdout, result.stderr) == (0, b"tone.qvs\r\n", b""),
          f"tambrix: {result.returncode} {result.stdout!r} {result.stderr!r}")
    out = Path(tmp, "tone.qvs.wav")
    check(out.is_file() and out.read_bytes() == wave, "tambrix: tone.qvs.wav differs")

    Path(tmp, "GAME.ARC").write_bytes(
        fixtures.archive([fixtures.entry(25, len(member), b"TITLE.DAT")], member))
    result = wine("extractor.exe", ["GAME.ARC"], tmp)
    check((result.returncode, result.stdout) == (0, b"Extracting TITLE.DAT @ 25, size 300...\r\n"),
          f"extractor: {result.returncode} {result.stdout!r}")
    title = Path(tmp, "TITLE.DAT")
    check(title.is_file() and title.read_bytes() == member, "extractor: TITLE.DAT differs")

for failure in failures:
    print("check-windows-package:", failure, file=sys.stderr)
sys.exit(1 if failures else 0)
PYTHON

# Every cmd block of README.txt, and of the README, run by cmd from the
# unpacked folder as written: each command in the folder its prompt shows,
# printing the lines shown below it.
step "README.txt's command blocks under cmd"
python3 tests/docs/doc_blocks.py --stage=wine --drive-c="$WINEPREFIX/drive_c" \
  "$WINEPREFIX/drive_c/qvs-tools-$version-win64/README.txt" README.md ||
  fail "a command block of README.txt does not print what it shows"
step "all checks passed"
