#!/usr/bin/env bash
# Times tambrix on QVS files with 64 MiB of data, once of chord codes and once
# of random codes, against copying a file of the output's size with dd
# (already in the page cache) and against ffmpeg and sox decoding the same
# codes wrapped as IMA ADPCM WAV, in one hyperfine run per file. Then tambrix's
# peak memory on each.
#
#     cmake --workflow --preset bench && bench/tambrix_vs_tools.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$root/build/bench/bin}
runs=${RUNS:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/tambrix-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

data_bytes=$((64 << 20))
# The chord example's codes repeated until there are 64 MiB of them, and as
# many random codes drawn with a fixed seed.
python3 - "$root/examples/chord.qvs" "$data_bytes" <<'PY'
import random, struct, sys
source = open(sys.argv[1], 'rb').read()
want = int(sys.argv[2])
data = source[24:24 + (len(source) - 24) // 8 * 8]
data = (data * (want // len(data) + 1))[:want]
header = source[:4] + struct.pack('<ii', want, 4 * want) + source[12:24]
open('chord.qvs', 'wb').write(header + data)
open('random.qvs', 'wb').write(header + random.Random(11).randbytes(want))
PY
head -c $((44 + 4 * data_bytes)) /dev/zero > cached.bin

for codes in chord random; do
  "$bin/qvs_to_ima_wav" $codes.qvs ${codes}_ima.wav
  cat $codes.qvs ${codes}_ima.wav cached.bin > /dev/null
  echo "== $codes codes, $runs runs each"
  # Every command writes a fresh file, so none pays for truncating the last run's.
  hyperfine --warmup 2 --runs "$runs" --export-json $codes.json \
    --prepare "rm -f $codes.qvs.wav copy.bin peer.wav; sync" \
    --command-name tambrix "$bin/tambrix $codes.qvs" \
    --command-name dd "dd if=cached.bin of=copy.bin bs=1M status=none" \
    --command-name ffmpeg \
    "ffmpeg -nostdin -loglevel error -y -i ${codes}_ima.wav -c:a pcm_s16le peer.wav" \
    --command-name sox "sox ${codes}_ima.wav -e signed-integer -b 16 peer.wav"
  rm -f $codes.qvs.wav copy.bin peer.wav
done

python3 - "$data_bytes" <<'PY'
import json
targets = {'chord': (1.5, 4), 'random': (2.0, 3)}
for codes, (dd_target, ffmpeg_target) in targets.items():
    results = json.load(open(codes + '.json'))['results']
    mean = {r['command']: r['mean'] for r in results}
    print('%-6s tambrix / dd     = %.2f (target: at most %.1f)' % (codes, mean['tambrix'] / mean['dd'], dd_target))
    print('%-6s ffmpeg / tambrix = %.2f (target: at least %d)' % (codes, mean['ffmpeg'] / mean['tambrix'], ffmpeg_target))
    print('%-6s sox / tambrix    = %.2f' % (codes, mean['sox'] / mean['tambrix']))
PY

for codes in chord random; do
  rm -f $codes.qvs.wav
  peak=$(/usr/bin/time -f %M "$bin/tambrix" $codes.qvs 2>&1 >/dev/null)
  echo "$codes: peak $peak KiB = DataBytes + $((peak - data_bytes / 1024)) KiB (target: at most + 2048)"
done
