#!/usr/bin/env bash
# wav2qvs's coding against ffmpeg's best IMA ADPCM coding, against greedy
# coding and against the yardstick (exhaustive_beam, the slow exhaustive
# search), on real recordings from Debian's packages, each converted with sox
# to 44100 Hz stereo 16-bit: per file the signal-to-noise ratio on its first
# 6 s of tambrix's decoding of our file (and of ffmpeg's decoding of its own)
# against the input; one hyperfine run of both encoders over the whole set
# (ours in two threads and in one), then one per file; our peak memory on the
# longest file and on a long one made of it.
#
#     apt-get install sound-theme-freedesktop ktuberling-data frozen-bubble-data sox ffmpeg hyperfine
#     bench/wav2qvs_vs_ffmpeg.sh
#
# Installs nothing; builds the bench preset. RUNS sets hyperfine's runs (3),
# LONG the long file's minutes (10; 0 for none).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$root/build/bench/bin}
runs=${RUNS:-3}
long=${LONG:-10}

source "$root/bench/bench_set.sh"
bench_set_check wav2qvs_vs_ffmpeg.sh sox ffmpeg hyperfine
(cd "$root" && cmake --workflow --preset bench >/dev/null)

work=$(mktemp -d "${TMPDIR:-/tmp}/wav2qvs-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir corpus first ours greedy beam ffmpeg

bench_set corpus -r 44100 -c 2 -b 16
names=$(cd corpus && ls *.wav | sed 's/\.wav$//')

ffmpeg_encode() {
  ffmpeg -nostdin -loglevel error -y -i "$1" -c:a adpcm_ima_wav -block_size 8192 -trellis 8 "$2"
}

echo "== signal-to-noise ratio in dB on the first 6 s (tambrix's decoding of our file; ffmpeg's of its own)"
printf '%-20s %7s %8s %8s %8s %8s %8s %8s\n' file seconds ours beam ffmpeg greedy -beam -ffmpeg
for name in $names; do
  sox corpus/$name.wav first/$name.wav trim 0 6 2>/dev/null
  "$bin/encode_wav" --quiet first/$name.wav ours/$name.qvs
  "$bin/encode_wav" --quiet --greedy first/$name.wav greedy/$name.qvs
  "$bin/exhaustive_beam" first/$name.wav beam/$name.qvs >/dev/null
  for coded in ours greedy beam; do
    "$bin/tambrix" "$coded/$name.qvs" >/dev/null
  done
  ffmpeg_encode first/$name.wav ffmpeg/$name.wav
  ffmpeg -nostdin -loglevel error -y -i ffmpeg/$name.wav -c:a pcm_s16le ffmpeg/$name.pcm.wav
  seconds=$(soxi -D corpus/$name.wav)
  ours=$("$bin/wav_snr" first/$name.wav ours/$name.qvs.wav)
  beam=$("$bin/wav_snr" first/$name.wav beam/$name.qvs.wav)
  theirs=$("$bin/wav_snr" first/$name.wav ffmpeg/$name.pcm.wav)
  greedy=$("$bin/wav_snr" first/$name.wav greedy/$name.qvs.wav)
  printf '%-20s %7.2f %8s %8s %8s %8s %+8.2f %+8.2f\n' $name "$seconds" "$ours" "$beam" "$theirs" \
    "$greedy" "$(echo "$ours - $beam" | bc -l)" "$(echo "$ours - $theirs" | bc -l)"
done | tee snr.txt
awk '{ours += $3; beam += $4; theirs += $5; greedy += $6; below += $7; margin += $8
      if (NR == 1 || $7 < lowBeam) lowBeam = $7; if (NR == 1 || $8 < low) low = $8}
     END {printf "%-20s %7s %8.2f %8.2f %8.2f %8.2f %+8.2f %+8.2f\n", "mean", "", ours / NR,
          beam / NR, theirs / NR, greedy / NR, below / NR, margin / NR
          printf "lowest: %+.2f against the beam, %+.2f against ffmpeg\n", lowBeam, low}' snr.txt
total_seconds=$(awk '{s += $2} END {print s}' snr.txt)

# ffmpeg_on INPUT: ffmpeg's coding of INPUT as a command for hyperfine.
ffmpeg_on() {
  echo "ffmpeg -nostdin -loglevel error -y -i $1 -c:a adpcm_ima_wav -block_size 8192 -trellis 8 theirs.wav"
}
echo "== speed: the whole set, one file at a time, $runs runs ($(nproc) processors; $(uptime))"
list=$(for name in $names; do printf '%s ' corpus/$name.wav; done)
hyperfine --warmup 1 --runs "$runs" --export-json speed.json \
  --command-name wav2qvs "for f in $list; do $bin/encode_wav --quiet \$f ours.qvs; done" \
  --command-name one-thread "for f in $list; do $bin/encode_wav --one-thread --quiet \$f ours.qvs; done" \
  --command-name ffmpeg "for f in $list; do $(ffmpeg_on '$f'); done"
python3 - "$total_seconds" <<'PY'
import json, sys
seconds = float(sys.argv[1])
mean = {r['command']: r['mean'] for r in json.load(open('speed.json'))['results']}
print('ffmpeg / wav2qvs = %.2f (target: at least 10), in one thread %.2f'
      % (mean['ffmpeg'] / mean['wav2qvs'], mean['ffmpeg'] / mean['one-thread']))
print('wav2qvs: %.1f x real time (one thread %.1f x); ffmpeg: %.1f x real time (%.1f s of sound)'
      % (seconds / mean['wav2qvs'], seconds / mean['one-thread'], seconds / mean['ffmpeg'],
         seconds))
PY

echo "== speed per file, $runs runs each: seconds of sound per second of run"
for name in $names; do
  f=corpus/$name.wav
  hyperfine --warmup 1 --runs "$runs" --export-json speed-$name.json --style none \
    --command-name wav2qvs "$bin/encode_wav --quiet $f ours.qvs" \
    --command-name one-thread "$bin/encode_wav --one-thread --quiet $f ours.qvs" \
    --command-name ffmpeg "$(ffmpeg_on $f)" \
    >/dev/null
done
python3 - $names <<'PY'
import json, sys
print('%-20s %7s %9s %9s %9s %15s %15s' % ('file', 'seconds', 'wav2qvs', 'one', 'ffmpeg',
                                          'ffmpeg/wav2qvs', 'ffmpeg/one'))
def ratio(theirs, ours):
    r = theirs['mean'] / ours['mean']
    return r, r * ((ours['stddev'] / ours['mean']) ** 2 +
                   (theirs['stddev'] / theirs['mean']) ** 2) ** 0.5
for name in sys.argv[1:]:
    seconds = float(next(l.split()[1] for l in open('snr.txt') if l.split()[0] == name))
    runs = {r['command']: r for r in json.load(open('speed-%s.json' % name))['results']}
    ours, one, theirs = runs['wav2qvs'], runs['one-thread'], runs['ffmpeg']
    print('%-20s %7.2f %8.1fx %8.1fx %8.1fx %8.2f +- %.2f %8.2f +- %.2f' % (
        (name, seconds, seconds / ours['mean'], seconds / one['mean'], seconds / theirs['mean'])
        + ratio(theirs, ours) + ratio(theirs, one)))
PY
echo "(after: $(uptime))"

echo "== peak memory (input size + 32 MiB at most)"
longest=$(ls -S corpus/*.wav | head -1)
inputs=("$longest")
if [ "$long" -gt 0 ]; then
  # The longest file over and over, $long minutes of it.
  repeat=$(python3 -c "import math; print(math.ceil($long * 60 / $(soxi -D "$longest")) - 1)")
  sox -R "$longest" long.wav repeat "$repeat" trim 0 $((long * 60))
  inputs+=(long.wav)
fi
for input in "${inputs[@]}"; do
  size=$(stat -c %s "$input")
  peak=$(/usr/bin/time -f %M "$bin/encode_wav" --quiet "$input" out.qvs 2>&1 >/dev/null)
  python3 -c "
size, peak = $size, $peak * 1024
print('%-22s input %6.1f MiB, peak %6.1f MiB, peak - input %5.1f MiB' % ('$(basename "$input")', size / 2**20, peak / 2**20, (peak - size) / 2**20))"
done
