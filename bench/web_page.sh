#!/usr/bin/env bash
# The web page against the native build: its readiness and the drawing of
# a 1,000-member archive's table in headless chromium, then the decoder on
# the longest bench file and the coding of each real recording of
# wav2qvs_vs_ffmpeg.sh, timed around the call in the page and natively,
# with ffmpeg's -trellis 8 coding of the same files beside.
#
#     apt-get install sound-theme-freedesktop ktuberling-data frozen-bubble-data sox ffmpeg chromium
#     (cd tests/web && npm ci); bench/web_page.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/bench/bin
(cd "$root" && cmake --workflow --preset bench >/dev/null &&
  NODE_PATH=/usr/share/nodejs cmake --preset web >/dev/null &&
  NODE_PATH=/usr/share/nodejs cmake --build --preset web >/dev/null)
page=$(ls "$root"/build/web/qvs-tools-*.html)
work=$(mktemp -d "${TMPDIR:-/tmp}/web-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

source "$root/bench/bench_set.sh"
bench_set corpus -r 44100 -c 2 -b 16
longest=$(ls -S corpus/*.wav | head -1)
"$bin/encode_wav" --quiet "$longest" longest.qvs

# 1,000 members of 1 KiB, a sound every tenth, by the packer itself.
mkdir members
python3 - <<'PY'
import os, struct
for i in range(1000):
    name = 'members/M%04d.%s' % (i, 'QVS' if i % 10 == 0 else 'DAT')
    data = bytes(range(256)) * 4
    if i % 10 == 0:
        data = struct.pack('<4xii4xhBxhBx', 1000, 4000, 0, 0, 0, 0) + data[:1000]
    open(name, 'wb').write(data)
PY
(cd members && ls | "$bin/arcpack" ../thousand.arc >/dev/null)

node "$root/bench/web/page_bench.mjs" "$page" thousand.arc decode longest.qvs >page-decode.txt
node "$root/bench/web/page_bench.mjs" "$page" thousand.arc code corpus/*.wav >page-code.txt
node "$root/bench/web/page_bench.mjs" "$page" thousand.arc workers corpus/*.wav >page-workers.txt
"$bin/web_call_times" decode longest.qvs >native-decode.txt
"$bin/web_call_times" code corpus/*.wav >native-code.txt
for file in corpus/*.wav; do
  start=$(date +%s.%N)
  ffmpeg -nostdin -loglevel error -y -i "$file" -c:a adpcm_ima_wav -block_size 8192 -trellis 8 theirs.wav
  echo "$file $(echo "$(date +%s.%N) - $start" | bc -l)"
done >ffmpeg-code.txt
seconds=$(for f in corpus/*.wav; do soxi -D "$f"; done | awk '{s += $1} END {print s}')
python3 - "$seconds" <<'PY'
import sys
sound = float(sys.argv[1])
def times(name):
    return {l.split()[0]: float(l.split()[1]) for l in open(name)}
page = {**times('page-decode.txt'), **times('page-code.txt')}
print('page ready: %.2f s (target: within 1 s)' % page['ready'])
print('table of 1,000 members drawn: %.2f s (target: within 1 s)' % page['table'])
decode_page, decode_native = page['longest.qvs'], times('native-decode.txt')['longest.qvs']
print('decoder, longest file: page / native = %.2f (target: at most 2)' % (decode_page / decode_native))
code_page = sum(v for k, v in page.items() if k.startswith('corpus/'))
code_native = sum(times('native-code.txt').values())
code_ffmpeg = sum(times('ffmpeg-code.txt').values())
print('coding, %.1f s of sound: page %.1f x real time (target: at least 3), native %.1f x, ffmpeg -trellis 8 %.1f x'
      % (sound, sound / code_page, sound / code_native, sound / code_ffmpeg))
print('coding: page / native time = %.2f; ffmpeg / page = %.2f (target: above 1)' % (code_page / code_native, code_ffmpeg / code_page))
code_workers = sum(times('page-workers.txt').values())
print('coding as the page codes a dropped file, in two workers: %.1f x real time; one call / workers time = %.2f; ffmpeg / workers = %.2f'
      % (sound / code_workers, code_page / code_workers, code_ffmpeg / code_workers))
PY
