#!/usr/bin/env bash
# What flushing to the medium costs the two programs that replace or make a
# file whole: wav2qvs putting 1,000 short sounds back over their originals,
# and arcpack packing 1,000 short files. Each is timed side by side in one
# hyperfine run with the same program under eatmydata, which turns fsync and
# its kin into nothing: the same binary, with and without the flushes.
#
# Usage: bench/sync_cost.sh [path/to/bin]
#        (default build/release/bin; needs hyperfine, eatmydata, python3)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$root/build/release/bin}")
work=$(mktemp -d "${TMPDIR:-/tmp}/sync-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
df -T . | tail -1

# 1,000 sounds of 10 ms (441 frames), each coded once as the original, then
# edited (another tone), so that every file of the timed runs is replaced.
mkdir sounds
python3 - <<'PY'
import math, struct
def wav(path, frequency, level):
    frames = 441
    data = b''.join(struct.pack('<hh', int(level * math.sin(2 * math.pi * frequency * i / 44100)),
                                int(level * math.cos(2 * math.pi * frequency * i / 44100)))
                    for i in range(frames))
    fmt = struct.pack('<HHIIHH', 1, 2, 44100, 4 * 44100, 4, 16)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', 16) + fmt + b'data' + struct.pack('<I', len(data)) + data
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', len(body)) + body)
for n in range(1000):
    wav('sounds/s%04d.qvs.wav' % n, 200 + n, 9000)
PY
(cd sounds && "$bin/wav2qvs" '*.wav' > /dev/null)
mkdir originals
cp sounds/*.qvs originals/
python3 - <<'PY'
import glob, struct
for path in glob.glob('sounds/*.wav'):
    data = bytearray(open(path, 'rb').read())
    samples = struct.unpack_from('<882h', data, 44)
    struct.pack_into('<882h', data, 44, *[s // 2 for s in samples])
    open(path, 'wb').write(data)
PY
restore='rm -f sounds/*.bak && cp originals/*.qvs sounds/'
hyperfine --warmup 1 --runs 10 --prepare "$restore" --export-json wav2qvs.json \
    -n flushed "cd sounds && '$bin/wav2qvs' '*.wav' > /dev/null" \
    -n unflushed "cd sounds && eatmydata '$bin/wav2qvs' '*.wav' > /dev/null"

# arcpack: the same 1,000 QVS files into one new archive.
(cd originals && ls > ../list.txt)
hyperfine --warmup 1 --runs 10 --prepare 'rm -f out.arc' --export-json arcpack.json \
    -n flushed "cd originals && '$bin/arcpack' ../out.arc < ../list.txt > /dev/null" \
    -n unflushed "cd originals && eatmydata '$bin/arcpack' ../out.arc < ../list.txt > /dev/null"

python3 - <<'PY'
import json
for name in ('wav2qvs', 'arcpack'):
    results = {r['command']: r['mean'] for r in json.load(open(name + '.json'))['results']}
    print('%s: flushed / unflushed wall time: %.2f' % (name, results['flushed'] / results['unflushed']))
PY
