#!/usr/bin/env bash
# Times an older checkout of tambrix against this one side by side, on the
# three kinds of codes of the decoder benchmark (quiet chord, loud chord past
# full scale, uniform random codes):
#
#   - the decoder alone, each path, in cache (tambrix_decode_bench of both
#     builds, the older one built with this checkout's benchmark source);
#   - the whole program on 32 MiB of data: user time of the Linux build and
#     of the 32-bit x86 Linux build (static, run natively), wall time of the
#     Windows build under wine, one hyperfine run per kind and build;
#   - this checkout's program against dd writing as many bytes (wall time).
#
#     bench/tambrix_old_vs_new.sh OLD_CHECKOUT
#
# Builds both checkouts first (bench preset, a MinGW release build and a
# static i686 build in build/bench-windows and build/bench-i686); needs
# hyperfine, wine, mingw-w64 and g++-i686-linux-gnu. Prints one line per
# ratio; old / new is the speed-up.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
old=$(cd "${1:?usage: $0 OLD_CHECKOUT}" && pwd)
runs=${RUNS:-5}
jobs=${JOBS:-8}

build() {
  local tree=$1
  (cd "$tree" && cmake --preset bench >/dev/null && cmake --build build/bench -j"$jobs" >/dev/null)
  cmake -S "$tree" -B "$tree/build/bench-windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF -DCMAKE_TOOLCHAIN_FILE="$tree/cmake/mingw-w64-x86_64.cmake" >/dev/null
  cmake --build "$tree/build/bench-windows" -j"$jobs" --target tambrix >/dev/null
  cmake -S "$tree" -B "$tree/build/bench-i686" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF -DCMAKE_CXX_COMPILER=i686-linux-gnu-g++ \
    -DCMAKE_EXE_LINKER_FLAGS=-static >/dev/null
  cmake --build "$tree/build/bench-i686" -j"$jobs" --target tambrix >/dev/null
}
# The older decoder under this benchmark source, so that both decode the same codes.
cp "$root/bench/converter/decode_bench.cpp" "$root/bench/converter/sound_kinds.h" \
  "$old/bench/converter/"
build "$old"
build "$root"

source "$root/tools/wine-prefix.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tambrix-old-new.XXXXXX")
cleanup() {
  wine_prefix_stop
  rm -rf "$work"
}
trap cleanup EXIT
wine_prefix_start "$work/wine"
cd "$work"

echo "== decoder alone, 1 MiB in cache, 5 repetitions each, old then new"
for tree in "$old" "$root"; do
  "$tree/build/bench/bin/tambrix_decode_bench" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=json \
    --benchmark_filter='DecodeStream' > "decode_$([ "$tree" = "$old" ] && echo old || echo new).json"
done
python3 - <<'PY'
import json
def means(name):
    out = {}
    for b in json.load(open(name))['benchmarks']:
        if b.get('aggregate_name') == 'mean':
            out[b['run_name']] = b['bytes_per_second']
    return out
old, new = means('decode_old.json'), means('decode_new.json')
for name in new:
    if name in old:
        print('decoder %-42s new / old speed %.2f  (new %.2f GB/s)'
              % (name.split('/', 1)[1], new[name] / old[name], new[name] / 1e9))
PY

bin=$root/build/bench/bin
for kind in quiet loud random; do
  "$bin/make_sound" $kind 32 $kind.qvs
done
head -c $((44 + 4 * (32 << 20))) /dev/zero > cached.bin
cat ./*.qvs cached.bin > /dev/null

for kind in quiet loud random; do
  hyperfine --style none --warmup 1 --runs "$runs" --export-json linux_$kind.json \
    --prepare "rm -f $kind.qvs.wav" \
    --command-name old "$old/build/bench/bin/tambrix $kind.qvs" \
    --command-name new "$root/build/bench/bin/tambrix $kind.qvs" >/dev/null
  hyperfine --style none --warmup 1 --runs "$runs" --export-json i686_$kind.json \
    --prepare "rm -f $kind.qvs.wav" \
    --command-name old "$old/build/bench-i686/bin/tambrix $kind.qvs" \
    --command-name new "$root/build/bench-i686/bin/tambrix $kind.qvs" >/dev/null
  hyperfine --style none --warmup 1 --runs "$runs" --export-json windows_$kind.json \
    --prepare "rm -f $kind.qvs.wav" \
    --command-name old "wine $old/build/bench-windows/bin/tambrix.exe $kind.qvs" \
    --command-name new "wine $root/build/bench-windows/bin/tambrix.exe $kind.qvs" >/dev/null
  hyperfine --style none --warmup 1 --runs "$runs" --export-json dd_$kind.json \
    --prepare "rm -f $kind.qvs.wav copy.bin; sync" \
    --command-name tambrix "$root/build/bench/bin/tambrix $kind.qvs" \
    --command-name dd "dd if=cached.bin of=copy.bin bs=1M status=none" >/dev/null
  rm -f $kind.qvs.wav copy.bin
done

python3 - <<'PY'
import json
def results(name):
    return {r['command']: r for r in json.load(open(name))['results']}
for kind in ('quiet', 'loud', 'random'):
    for build, measure in (('linux', 'user'), ('i686', 'user'), ('windows', 'mean')):
        r = results('%s_%s.json' % (build, kind))
        print('%-7s %-6s old / new %-4s time %.2f' % (kind, build, 'wall' if measure == 'mean' else measure,
              r['old'][measure] / r['new'][measure]))
    r = results('dd_%s.json' % kind)
    print('%-7s tambrix / dd wall time %.2f' % (kind, r['tambrix']['mean'] / r['dd']['mean']))
PY
