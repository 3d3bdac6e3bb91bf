#!/usr/bin/env bash
# Checks the release files in dist/ (cmake --workflow --preset dist): the
# checksums; each tarball unpacked into a fresh folder, every program in it
# static and run from there (under qemu-user for ARM) on the examples, with
# the same output and files as the x86-64 build's; the fields, contents and
# lintian findings of each .deb. The amd64 .deb is installed by
# tools/check-package.sh, the zip checked by tools/check-windows-package.sh.
#
# Needs: binutils (readelf), qemu-user, dpkg-dev, lintian, python3, man-db, and
# sox for the round trip of the READMEs (said so and skipped without).
set -euo pipefail
cd "$(dirname "$0")/.."
exec </dev/null

fail() {
  echo "check-dist: $*" >&2
  exit 1
}
step() { echo "check-dist: $*"; }

build=build/dist
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt" 2>/dev/null) ||
  true
[[ -n $version && -d dist ]] || fail "no dist/; run cmake --workflow --preset dist first"
mapfile -t programs <"$build/programs.txt"
[[ ${#programs[@]} -gt 0 ]] || fail "no programs in $build/programs.txt"

step "SHA256SUMS"
tarballs=(linux-x86_64 linux-aarch64 linux-armhf)
debs=(amd64 arm64 armhf)
expected=(SHA256SUMS "qvs-tools-$version-win64.zip" "qvs-tools-$version.html")
for t in "${tarballs[@]}"; do expected+=("qvs-tools-$version-$t.tar.gz"); done
for a in "${debs[@]}"; do expected+=("qvs-tools_${version}_$a.deb"); done
[[ $(ls dist | sort) == $(printf '%s\n' "${expected[@]}" | sort) ]] ||
  fail "dist/ holds $(ls dist | tr '\n' ' '), not ${expected[*]}"
(cd dist && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
[[ $(wc -l <dist/SHA256SUMS) -eq $((${#expected[@]} - 1)) ]] || fail "SHA256SUMS misses a file"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

step "tarballs: static programs, run from the unpacked folder"
PYTHONPATH=tests python3 - "$version" "$work" "${programs[@]}" <<'PYTHON'
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tarfile
from pathlib import Path

version, work, *programs = sys.argv[1:]
failures = []
launchers = {'x86_64': [], 'aarch64': ['qemu-aarch64'], 'armhf': ['qemu-arm', '-cpu', 'cortex-a7']}
# What each program is run on, from the unpacked folder's examples/ (a copy);
# a program without an entry is run without arguments. Runs listed third go
# first, in the same folder, and their output is the program's input.
example_runs = {
    'tambrix': (['examples/*.qvs'], '.'),
    'extractor': (['../examples/sounds.arc'], 'unpacked'),
    # The round trip in place: tambrix's WAV files of the examples, put back.
    'wav2qvs': (['examples/*.qvs.wav'], '.', [('tambrix', ['examples/*.qvs'])]),
    # The round trip through the archive: packed back from the extractor's lines.
    'arcpack': (['../NEW.ARC'], 'unpacked', [('extractor', ['../examples/sounds.arc'])]),
}


def check(condition, what):
    if not condition:
        failures.append(what)


def files_under(folder):
    return {str(p.relative_to(folder)): hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(Path(folder).rglob('*')) if p.is_file()}


results = {}
for arch, launcher in launchers.items():
    top = f'qvs-tools-{version}-linux-{arch}'
    unpacked = Path(work, arch)
    with tarfile.open(f'dist/{top}.tar.gz') as tarball:
        tops = {name.split('/')[0] for name in tarball.getnames()}
        check(tops == {top}, f'{top}.tar.gz: top folders {sorted(tops)}')
        tarball.extractall(unpacked)
    folder = unpacked / top
    check((folder / 'LICENSE').read_bytes() == Path('LICENSE').read_bytes(), f'{top}: LICENSE differs')
    # The README is the unpacked folder's own: none of the source's paths.
    readme = (folder / 'README.md').read_text() if (folder / 'README.md').is_file() else ''
    check(readme.startswith(f'# QVS tools {version} for Linux'), f'{top}: README.md is not its own')
    for source_only in ['build/', 'tools/', 'cmake ']:
        check(source_only not in readme, f'{top}: README.md names {source_only!r}')
    page = f'qvs-tools-{version}.html'
    check((folder / page).read_bytes() == Path('dist', page).read_bytes(), f'{top}: {page} differs')
    examples = files_under('examples')
    shipped = files_under(folder / 'examples')
    check(shipped and shipped.items() <= examples.items(), f'{top}: examples/ holds {sorted(shipped)}')
    check('sounds.arc' in shipped, f'{top}: no examples/sounds.arc')
    results[arch] = {}
    for program in programs:
        path = folder / 'bin' / program
        check(path.is_file(), f'{top}: no bin/{program}')
        check((folder / 'share/man/man1' / f'{program}.1.gz').is_file(),
              f'{top}: no page {program}.1.gz')
        if not path.is_file():
            continue
        headers = subprocess.run(['readelf', '-d', '-l', str(path)], capture_output=True,
                                 text=True).stdout
        check('(NEEDED)' not in headers and 'INTERP' not in headers,
              f'{top}: bin/{program} is not static')
        args, cwd, *earlier = example_runs.get(program, ([], '.'))
        run_dir = Path(work, f'run-{arch}-{program}')
        shutil.copytree(folder / 'examples', run_dir / 'examples')
        (run_dir / 'unpacked').mkdir()
        lines = b''
        for before, before_args in (earlier[0] if earlier else []):
            lines += subprocess.run(launcher + [str(folder / 'bin' / before)] + before_args,
                                    cwd=run_dir / cwd, capture_output=True, timeout=120,
                                    check=True).stdout
        result = subprocess.run(launcher + [str(path)] + args, cwd=run_dir / cwd, input=lines,
                                capture_output=True, timeout=120)
        results[arch][program] = (result.returncode, result.stdout, result.stderr,
                                  files_under(run_dir))

native = results['x86_64']
check(native['tambrix'][:3] == (0, b'examples/chord.qvs\r\nexamples/tone.qvs\r\n', b''),
      f'tambrix on the examples: {native["tambrix"][:3]}')
check(native['extractor'][0] == 0 and native['extractor'][1].startswith(b'Extracting '),
      f'extractor on the example archive: {native["extractor"][:3]}')
written = {name for name in native['tambrix'][3] if name.endswith('.wav')}
check(written == {'examples/chord.qvs.wav', 'examples/tone.qvs.wav'}, f'tambrix wrote {written}')
if 'wav2qvs' in native:
    # tambrix's WAV files unedited: each is its original's own sound, which
    # stays as it is.
    check(native['wav2qvs'][:3] == (0, b'examples/chord.qvs.wav\r\n  unchanged\r\n'
                                       b'examples/tone.qvs.wav\r\n  unchanged\r\n', b''),
          f'wav2qvs on the examples: {native["wav2qvs"][:3]}')
    made = native['wav2qvs'][3]
    for name in ['chord', 'tone']:
        original = Path(f'examples/{name}.qvs').read_bytes()
        check(made.get(f'examples/{name}.qvs') == hashlib.sha256(original).hexdigest(),
              f'wav2qvs: examples/{name}.qvs is not the original')
        check(f'examples/{name}.qvs.bak' not in made, f'wav2qvs: examples/{name}.qvs.bak made')
# The members as the archive's directory gives them.
archive = Path('examples/sounds.arc').read_bytes()
members = {}
for at in range(4, struct.unpack_from('<i', archive)[0], 21):
    offset, size, name = struct.unpack_from('<ii13s', archive, at)
    members['unpacked/' + name.split(b'\0')[0].decode()] = hashlib.sha256(
        archive[offset:offset + size]).hexdigest()
extracted = {k: v for k, v in native['extractor'][3].items() if k.startswith('unpacked/')}
check(extracted == members, f'extractor wrote {sorted(extracted)}, not the members {sorted(members)}')
if 'arcpack' in native:
    status, out, errors, made = native['arcpack']
    announced = native['extractor'][1].replace(b'Extracting ', b'Packing ')
    check((status, out, errors) == (0, announced, b''), f'arcpack on the extractor\'s lines: '
          f'{native["arcpack"][:3]}, not {announced!r}')
    check(made.get('NEW.ARC') == hashlib.sha256(archive).hexdigest(),
          'arcpack: NEW.ARC is not examples/sounds.arc byte for byte')
    left = set(made) - {'examples/' + name for name in examples} - set(members) - {'NEW.ARC'}
    check(not left, f'arcpack left {sorted(left)}')
for arch in ['aarch64', 'armhf']:
    for program in programs:
        if program in results[arch]:
            check(results[arch][program] == native[program],
                  f'{arch}: {program} differs from the x86-64 build: {results[arch][program][:3]}')

for failure in failures:
    print('check-dist:', failure, file=sys.stderr)
sys.exit(1 if failures else 0)
PYTHON

# The README's release blocks: the download checked and a tarball
# installed into a home of its own; the tarball's README run in a copy of
# its unpacked folder, with its bin/ on PATH as it says.
step "the READMEs' command blocks"
python3 tests/docs/doc_blocks.py --stage=release --copy="dist/SHA256SUMS" \
  --copy="dist/qvs-tools-$version-linux-x86_64.tar.gz" README.md ||
  fail "a release block of README.md does not print what it shows"
top=qvs-tools-$version-linux-x86_64
mkdir "$work/readme" && tar -xzf "dist/$top.tar.gz" -C "$work/readme"
python3 tests/docs/doc_blocks.py --stage=test --copy="$work/readme/$top" --cd="$top" \
  --scratch-path="$top/bin" "$work/readme/$top/README.md" ||
  fail "a command block of the tarball's README.md does not print what it shows"

step "Debian packages: fields, contents, lintian"
for arch in "${debs[@]}"; do
  deb=dist/qvs-tools_${version}_$arch.deb
  [[ $(dpkg-deb -f "$deb" Package) == qvs-tools ]] || fail "$deb: wrong Package"
  [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "$deb: Version is not $version"
  [[ $(dpkg-deb -f "$deb" Architecture) == "$arch" ]] || fail "$deb: Architecture is not $arch"
  dpkg-deb -f "$deb" Depends | grep -Eq '^libc6 \(>= [0-9.]+\)' ||
    fail "$deb: Depends is '$(dpkg-deb -f "$deb" Depends)'"
  contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
  grep -qx "./usr/share/qvs-tools/qvs-tools-$version.html" <<<"$contents" ||
    fail "$deb holds no web page"
  for program in "${programs[@]}"; do
    for f in "./usr/bin/$program" "./usr/share/man/man1/$program.1.gz"; do
      grep -qx "$f" <<<"$contents" || fail "$deb holds no $f"
    done
  done
  # The examples the README's first step takes, as shipped.
  for f in examples/*.qvs examples/*.arc; do
    grep -qx "\./usr/share/doc/qvs-tools/$f" <<<"$contents" || fail "$deb holds no $f"
  done
  # Any error or warning fails; lintian's notes on running as root do not.
  findings=$(lintian --fail-on error,warning "$deb" 2>&1) && status=0 || status=$?
  if grep -E '^[EW]: ' <<<"$findings"; then
    fail "lintian finds errors or warnings in $deb"
  fi
  [[ $status -eq 0 ]] || fail "lintian ends with status $status on $deb: $findings"
done
step "all checks passed"
