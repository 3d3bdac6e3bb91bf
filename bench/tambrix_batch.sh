#!/usr/bin/env bash
# Times tambrix on a batch of 10,000 QVS files of 4 to 200 KiB of data in one
# directory against one sox per file over all cores (xargs -P), and, on a
# 200-file subset, against sequential sox and ffmpeg loops. The peers read the
# same codes wrapped as IMA ADPCM WAV. Then tambrix's peak memory and page
# faults over the whole batch.
#
#     cmake --workflow --preset bench && bench/tambrix_batch.sh
#
# The files (about 1 GiB in, 4 GiB out per command) live in a temporary
# directory under TMPDIR (default /tmp), removed at the end. Every run starts
# with the last run's outputs removed and the page cache written back.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$root/build/bench/bin}
runs=${RUNS:-3}
files=${FILES:-10000}
cores=$(nproc)
work=$(mktemp -d "${TMPDIR:-/tmp}/tambrix-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Five seconds of a chord from our encoder are the pool of codes; every file is
# a window of it, of a length and at an offset drawn with a fixed seed.
python3 "$root/tools/qvs_encode.py" chord pool.qvs 5 220 277.18 329.63 440
mkdir qvs ima sub sub/qvs sub/ima
python3 - "$files" <<'PY'
import random, struct, sys
pool = open('pool.qvs', 'rb').read()
header, codes = pool[:24], pool[24:]
rng = random.Random(20261222)
for i in range(int(sys.argv[1])):
    # Whole groups, as the IMA ADPCM wrapping needs.
    size = 8 * rng.randint(512, 25600)
    start = rng.randrange(0, len(codes) - size + 1)
    head = header[:4] + struct.pack('<ii', size, 4 * size) + header[12:]
    with open('qvs/f%05d.qvs' % i, 'wb') as out:
        out.write(head + codes[start:start + size])
PY
ls qvs | xargs -P "$cores" -I{} "$bin/qvs_to_ima_wav" qvs/{} ima/{}.ima.wav
# The first 200 files, f00000 to f00199.
cp qvs/f00[01]??.qvs sub/qvs/
cp ima/f00[01]??.qvs.ima.wav sub/ima/
du -sh qvs ima
cat qvs/* ima/* >/dev/null

echo "== batch of $files files, $runs runs each"
hyperfine --warmup 1 --runs "$runs" --export-json batch.json \
  --prepare "rm -rf out; mkdir out; rm -f qvs/*.wav; sync" \
  --command-name tambrix "cd qvs && $bin/tambrix '*.qvs' >/dev/null" \
  --command-name sox-parallel \
  "cd ima && ls | xargs -P$cores -I{} sox {} -e signed-integer -b 16 ../out/{}"

echo "== subset of 200 files, $runs runs each"
hyperfine --warmup 1 --runs "$runs" --export-json subset.json \
  --prepare "rm -rf sub/out; mkdir sub/out; rm -f sub/qvs/*.wav; sync" \
  --command-name tambrix "cd sub/qvs && $bin/tambrix '*.qvs' >/dev/null" \
  --command-name sox-loop \
  "cd sub/ima && for f in *.wav; do sox \$f -e signed-integer -b 16 ../out/\$f; done" \
  --command-name ffmpeg-loop \
  "cd sub/ima && for f in *.wav; do ffmpeg -nostdin -loglevel error -y -i \$f -c:a pcm_s16le ../out/\$f; done"

python3 - <<'PY'
import json
def means(name):
    return {r['command']: r['mean'] for r in json.load(open(name))['results']}
batch, subset = means('batch.json'), means('subset.json')
print('sox-parallel / tambrix = %.2f (target: at least 2)' % (batch['sox-parallel'] / batch['tambrix']))
print('sox-loop / tambrix     = %.2f (target: at least 10)' % (subset['sox-loop'] / subset['tambrix']))
print('ffmpeg-loop / tambrix  = %.2f' % (subset['ffmpeg-loop'] / subset['tambrix']))
PY

rm -f qvs/*.wav
cd qvs
/usr/bin/time -f '%M KiB peak, %R minor and %F major page faults, %e s, %S s in the kernel' \
  "$bin/tambrix" '*.qvs' >/dev/null
echo "(over $files files; target: peak under 8 MiB)"
