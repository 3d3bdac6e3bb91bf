#!/usr/bin/env bash
# Times tambrix on a QVS file with 64 MiB of data against copying a file of
# the output's size with dd (already in the page cache) and against ffmpeg
# decoding the same codes wrapped as IMA ADPCM WAV, all in one hyperfine run.
#
#     cmake --workflow --preset bench && bench/tambrix_vs_tools.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$root/build/bench/bin}
work=$(mktemp -d "${TMPDIR:-/tmp}/tambrix-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

data_bytes=$((64 << 20))
# The chord example's codes repeated until there are 64 MiB of them.
python3 - "$root/examples/chord.qvs" "$data_bytes" <<'PY'
import struct, sys
source = open(sys.argv[1], 'rb').read()
want = int(sys.argv[2])
data = source[24:24 + (len(source) - 24) // 8 * 8]
data = (data * (want // len(data) + 1))[:want]
header = source[:4] + struct.pack('<ii', want, 4 * want) + source[12:24]
open('big.qvs', 'wb').write(header + data)
PY
"$bin/qvs_to_ima_wav" big.qvs big_ima.wav
head -c $((44 + 4 * data_bytes)) /dev/zero > cached.bin
cat big.qvs big_ima.wav cached.bin > /dev/null

# Every command writes a fresh file, so none pays for truncating the last run's.
hyperfine --warmup 3 --runs "${RUNS:-20}" --export-json result.json \
  --prepare 'rm -f big.qvs.wav copy.bin ffmpeg.wav' \
  --command-name tambrix "$bin/tambrix big.qvs" \
  --command-name dd "dd if=cached.bin of=copy.bin bs=1M status=none" \
  --command-name ffmpeg "ffmpeg -nostdin -loglevel error -y -i big_ima.wav -c:a pcm_s16le ffmpeg.wav"

python3 - <<'PY'
import json
results = json.load(open('result.json'))['results']
mean = {r['command']: r['mean'] for r in results}
median = {r['command']: r['median'] for r in results}
for name, t in (('mean', mean), ('median', median)):
    print('%-6s tambrix / dd     = %.2f (target: at most 2)' % (name, t['tambrix'] / t['dd']))
    print('%-6s ffmpeg / tambrix = %.2f (target: at least 3)' % (name, t['ffmpeg'] / t['tambrix']))
PY
