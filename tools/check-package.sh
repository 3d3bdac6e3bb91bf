#!/usr/bin/env bash
# Checks the man pages and the install layout, installs the amd64 package of
# dist/ (cmake --workflow --preset dist) on this machine, runs the installed
# programs on sample inputs and removes the package again. Run as root on
# Debian 12; it leaves the system as it found it. tools/check-dist.sh checks
# the packages' fields and runs lintian on them.
#
# Needs, besides what the build needs (cmake ninja-build g++ python3):
#   apt-get install groff-base man-db file
# (groff checks the pages, man-db finds them once installed, file tells
# stripped programs.)
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
exec </dev/null

fail() {
  echo "check-package: $*" >&2
  exit 1
}
step() { echo "check-package: $*"; }

work=$(mktemp -d)
installed=""
cleanup() {
  if [[ -n $installed ]]; then
    apt-get remove -y -qq "$installed" >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cmake --preset release >/dev/null
build=build/release
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || fail "no project version in $build/CMakeCache.txt"
mapfile -t programs <"$build/programs.txt"

step "man pages"
for page in "${programs[@]}"; do
  file="$build/docs/$page.1"
  [[ -f $file ]] || fail "$file was not configured"
  if grep -n '@[A-Za-z_]*@' "$file"; then
    fail "$file: placeholder left unconfigured"
  fi
  grep -q "^\.TH ${page^^} 1 .*\"[^\"]* $version\"" "$file" ||
    fail "$file: title line does not carry version $version"
  warnings=$(groff -ww -z -man "$file" 2>&1) || fail "$file: groff failed: $warnings"
  [[ -z $warnings ]] || fail "$file: $warnings"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null) ||
    fail "$file: man failed: $warnings"
  [[ -z $warnings ]] || fail "$file: $warnings"
done

# A native package's changelog names the version it describes first.
head -n 1 packaging/changelog | grep -q "^qvs-tools ($version) " ||
  fail "packaging/changelog: the first entry is not for version $version"

step "release build"
cmake --build --preset release -j 8 >/dev/null

step "cmake --install layout"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
installed_files=(share/doc/qvs-tools/copyright share/doc/qvs-tools/changelog.gz)
for program in "${programs[@]}"; do
  installed_files+=("bin/$program" "share/man/man1/$program.1.gz")
done
for f in "${installed_files[@]}"; do
  [[ -f $work/prefix/$f ]] || fail "cmake --install left no $f"
done

step "the package of dist/"
deb=$PWD/dist/qvs-tools_${version}_amd64.deb
[[ -f $deb ]] || fail "no $deb; run cmake --workflow --preset dist first"
package=$(dpkg-deb -f "$deb" Package)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in "${installed_files[@]}" share/doc/qvs-tools/examples/sounds.arc; do
  grep -qx "\./usr/$f" <<<"$contents" || fail "$deb holds no /usr/$f"
done

step "install $package"
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q ' installed$'; then
  fail "$package is installed already; remove it first"
fi
for program in "${programs[@]/#//usr/bin/}"; do
  [[ ! -e $program ]] || fail "$program exists before the package is installed"
done
# Slim images keep dpkg from unpacking man pages; ours are part of the check.
apt-get install -y -qq -o "DPkg::Options::=--path-include=/usr/share/man/man1/*" \
  "$deb" >/dev/null
installed=$package

for program in "${programs[@]/#//usr/bin/}"; do
  [[ -x $program ]] || fail "$program was not installed"
  file -b "$program" | grep -q 'ELF.*, stripped' || fail "$program is not a stripped program"
done
for page in "${programs[@]}"; do
  where=$(man -w "$page") || fail "man -w $page finds no page"
  [[ $where == /usr/share/man/man1/$page.1* ]] || fail "man -w $page gives $where"
  rendered=$(man "$page" 2>/dev/null) || fail "man $page fails"
  grep -q "$version" <<<"$rendered" || fail "man $page does not show $version"
done

step "run the installed programs"
PYTHONPATH=tests python3 - /usr/bin/tambrix /usr/bin/extractor /usr/bin/wav2qvs /usr/bin/arcpack \
  examples <<'EOF'
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

import fixtures

tambrix, extractor, wav2qvs, arcpack, examples = sys.argv[1:6]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def run(argv, cwd):
    return subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True)


def valid_qvs(data):
    if len(data) < 24:
        return False
    data_bytes, pcm_bytes = struct.unpack_from("<ii", data, 4)
    return 0 <= data_bytes <= len(data) - 24 and pcm_bytes == 4 * data_bytes


# One 8-byte group from starting predictors 100 and -100 at step index 0:
# every code 1 adds 1 on the left, every code 9 takes 1 on the right.
fixture = fixtures.qvs(bytes([0x11] * 4 + [0x99] * 4), left=100, right=-100)
fixture_samples = fixtures.wav([v for k in range(1, 9) for v in (100 + k, -100 - k)])[44:]

with tempfile.TemporaryDirectory() as tmp:
    sounds = Path(tmp, "examples")
    sounds.mkdir()
    if os.path.isdir(examples):
        for source in Path(examples).iterdir():
            if source.is_file() and source.name.lower().endswith(".qvs"):
                shutil.copyfile(source, sounds / source.name)
    (sounds / "check.qvs").write_bytes(fixture)
    inputs = {p.name: p.read_bytes() for p in sounds.iterdir()}

    result = run([tambrix, "examples/*.qvs"], tmp)
    expected = b""
    for name in sorted(inputs, key=os.fsencode):
        expected += b"examples/" + os.fsencode(name) + b"\r\n"
        if not valid_qvs(inputs[name]):
            expected += b"  not a valid QVS file\r\n"
    check(result.returncode == 0, f"tambrix: exit status {result.returncode}")
    check(result.stdout == expected, f"tambrix: printed {result.stdout!r}, expected {expected!r}")
    check(result.stderr == b"", f"tambrix: standard error {result.stderr!r}")
    for name, data in inputs.items():
        wav = sounds / (name + ".wav")
        if not valid_qvs(data):
            check(not wav.exists(), f"tambrix: {wav.name} written for an invalid input")
            continue
        pcm_bytes = 4 * struct.unpack_from("<i", data, 4)[0]
        out = wav.read_bytes() if wav.is_file() else b""
        check(len(out) == 44 + pcm_bytes, f"tambrix: {wav.name} holds {len(out)} bytes")
        check(out[:44] == fixtures.wav_header(pcm_bytes),
              f"tambrix: {wav.name} header {out[:44]!r}")
    wav = sounds / "check.qvs.wav"
    check(wav.is_file() and wav.read_bytes()[44:] == fixture_samples,
          "tambrix: check.qvs.wav holds the wrong samples")

    result = run([tambrix], tmp)
    check((result.returncode, result.stdout) == (0, b"Incorrect number of parameters.\r\n"),
          f"tambrix without argument: {result.returncode} {result.stdout!r}")

    # The way back: tambrix's WAV file put back in place unedited leaves the
    # original; edited, the original is kept.
    result = run([wav2qvs, "examples/check.qvs.wav"], tmp)
    check((result.returncode, result.stdout) == (0, b"examples/check.qvs.wav\r\n  unchanged\r\n"),
          f"wav2qvs unedited: {result.returncode} {result.stdout!r}")
    check((sounds / "check.qvs").read_bytes() == fixture, "wav2qvs: the unedited original changed")
    edited = bytearray(wav.read_bytes())
    edited[44] ^= 1
    wav.write_bytes(bytes(edited))
    result = run([wav2qvs, "examples/check.qvs.wav"], tmp)
    check(result.returncode == 0, f"wav2qvs: exit status {result.returncode}")
    check(result.stdout == b"examples/check.qvs.wav\r\n"
                           b"  original kept as examples/check.qvs.bak\r\n",
          f"wav2qvs: printed {result.stdout!r}")
    check((sounds / "check.qvs.bak").read_bytes() == fixture, "wav2qvs: the original changed")
    back = (sounds / "check.qvs").read_bytes()
    check(valid_qvs(back) and struct.unpack_from("<i", back, 4)[0] == 8,
          f"wav2qvs: check.qvs is not a QVS file of 8 frames: {back[:24]!r}")

with tempfile.TemporaryDirectory() as tmp:
    member = bytes(range(256)) + bytes(range(44))
    Path(tmp, "GAME.ARC").write_bytes(
        fixtures.archive([fixtures.entry(25, len(member), b"TITLE.DAT")], member))
    result = run([extractor, "GAME.ARC"], tmp)
    check(result.returncode == 0, f"extractor: exit status {result.returncode}")
    check(result.stdout == b"Extracting TITLE.DAT @ 25, size 300...\r\n",
          f"extractor: printed {result.stdout!r}")
    check(sorted(os.listdir(tmp)) == ["GAME.ARC", "TITLE.DAT"],
          f"extractor: left {sorted(os.listdir(tmp))}")
    title = Path(tmp, "TITLE.DAT")
    check(title.is_file() and title.read_bytes() == member, "extractor: TITLE.DAT differs")

    # The way back: the member packed again, and extracted from there.
    result = subprocess.run([arcpack, "NEW.ARC"], cwd=tmp, input=b"TITLE.DAT\n",
                            capture_output=True)
    check(result.returncode == 0, f"arcpack: exit status {result.returncode} {result.stderr!r}")
    again = Path(tmp, "again")
    again.mkdir()
    result = run([extractor, "../NEW.ARC"], again)
    check(result.returncode == 0, f"extractor on the packed archive: exit status {result.returncode}")
    check(sorted(os.listdir(again)) == ["TITLE.DAT"] and
          Path(again, "TITLE.DAT").read_bytes() == member, "arcpack: TITLE.DAT did not come back")

    # The directory promises a member that the archive does not hold.
    Path(tmp, "SHORT.ARC").write_bytes(
        fixtures.archive([fixtures.entry(25, 10, b"CUT.DAT")], b"abc"))
    result = run([extractor, "SHORT.ARC"], tmp)
    check(result.returncode == 100, f"extractor on a short archive: exit status {result.returncode}")
    check(re.fullmatch(rb"Extracting CUT\.DAT @ 25, size 10\.\.\.\r\n"
                       rb"Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n", result.stdout),
          f"extractor on a short archive: printed {result.stdout!r}")

for failure in failures:
    print("check-package:", failure, file=sys.stderr)
sys.exit(1 if failures else 0)
EOF

step "remove $package"
apt-get remove -y -qq "$package" >/dev/null
installed=""
for program in "${programs[@]/#//usr/bin/}"; do
  [[ ! -e $program ]] || fail "$program is still there after removal"
done
for page in "${programs[@]}"; do
  if man -w "$page" >/dev/null 2>&1; then
    fail "man -w $page still finds a page after removal"
  fi
done
# The README's package block as a user types it: the package installed,
# its examples copied out and converted, the package removed.
step "the README's package blocks"
python3 tests/docs/doc_blocks.py --stage=root --copy="$deb" README.md ||
  fail "a package block of README.md does not print what it shows"
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q ' installed$'; then
  apt-get remove -y -qq "$package" >/dev/null
  fail "the README's package block left $package installed"
fi
step "all checks passed"
