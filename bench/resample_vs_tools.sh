#!/usr/bin/env bash
# wav2qvs's conversion to 16-bit 44100 Hz against sox's very high quality
# rate conversion (`rate -v`, no dither unless said) and ffmpeg's default
# resampler, on the same inputs: alias rejection (a full-scale 23 kHz tone at
# 48 kHz), the pass band (tones up to 20 kHz), THD+N (1 kHz at -1 dBFS, 32-bit
# float), agreement with sox on 48 kHz float versions of the bench set's real
# recordings, and the speed of each on one thread (hyperfine).
#
#     apt-get install sound-theme-freedesktop ktuberling-data frozen-bubble-data sox ffmpeg hyperfine time
#     bench/resample_vs_tools.sh
#
# Installs nothing; builds the bench preset (resample_wav: wav2qvs's WAV
# reader and conversion, writing the 16-bit samples it would code;
# tone_figures: the test tones and their figures; wav_snr). RUNS sets
# hyperfine's runs (5).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$root/build/bench/bin}
runs=${RUNS:-5}

source "$root/bench/bench_set.sh"
bench_set_check resample_vs_tools.sh sox ffmpeg hyperfine python3 /usr/bin/time
(cd "$root" && cmake --workflow --preset bench >/dev/null)

work=$(mktemp -d "${TMPDIR:-/tmp}/resample-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# to44 TOOL IN OUT: the three conversions to 16-bit 44100 Hz.
to44() {
  case $1 in
    ours) "$bin/resample_wav" "$2" "$3" 2>/dev/null ;;
    sox) sox -D "$2" -b 16 "$3" rate -v 44100 2>/dev/null ;;
    sox-dither) sox -R "$2" -b 16 "$3" rate -v 44100 2>/dev/null ;;
    ffmpeg) ffmpeg -nostdin -loglevel error -y -i "$2" -ar 44100 -c:a pcm_s16le "$3" ;;
  esac
}
tools="ours sox ffmpeg"

echo "== alias rejection: 2 s of 23 kHz at 0 dBFS, 48 kHz float, 50 ms fades; dBFS RMS from 0.1 s to 0.1 s before the end"
"$bin/tone_figures" make alias.wav 48000 2 23000 0 0.05
for tool in $tools sox-dither; do
  to44 $tool alias.wav alias.$tool.wav
  printf '%-12s %s\n' $tool "$("$bin/tone_figures" rms alias.$tool.wav)"
done

echo "== pass band: tones at -6 dBFS, 48 kHz and 96 kHz float; level out less level in, dB"
printf '%-8s %6s' rate Hz
for tool in $tools; do printf ' %9s' $tool; done
echo
for rate in 48000 96000; do
  for hz in 20 1000 10000 15000 18000 19000 19500 20000; do
    "$bin/tone_figures" make pass.wav $rate 1 $hz -6 0.01
    printf '%-8s %6s' $rate $hz
    for tool in $tools; do
      to44 $tool pass.wav pass.$tool.wav
      printf ' %9s' "$("$bin/tone_figures" level pass.$tool.wav $hz -6)"
    done
    echo
  done
done

echo "== THD+N: 1 kHz at -1 dBFS, 2 s of 32-bit float, no dither; dB"
printf '%-8s' rate
for tool in $tools; do printf ' %8s' $tool; done
echo
for rate in 48000 96000 32000; do
  "$bin/tone_figures" make thd.wav $rate 2 1000 -1 0
  printf '%-8s' $rate
  for tool in $tools; do
    to44 $tool thd.wav thd.$tool.wav
    printf ' %8s' "$("$bin/tone_figures" thdn thd.$tool.wav 1000)"
  done
  echo
done

# The bench set of wav2qvs_vs_ffmpeg.sh, as sox makes 48 kHz float of it.
mkdir c48
bench_set c48 -r 48000 -c 2 -e floating-point -b 32 2>/dev/null
names=$(cd c48 && ls *.wav | sed 's/\.wav$//')

# snr A B: of the shorter against the other, in dB.
snr() { "$bin/wav_snr" "$1" "$2" 2>/dev/null || "$bin/wav_snr" "$2" "$1"; }
echo "== agreement with sox rate -v, from 48 kHz float: SNR in dB"
printf '%-20s %8s %8s\n' file ours ffmpeg
for name in $names; do
  for tool in $tools; do
    to44 $tool c48/$name.wav c48/$name.$tool.wav
  done
  printf '%-20s %8s %8s\n' $name "$(snr c48/$name.sox.wav c48/$name.ours.wav)" \
    "$(snr c48/$name.sox.wav c48/$name.ffmpeg.wav)"
done

# speed RATE: one hyperfine run of the three on the music and speech at RATE.
speed() {
  sox c48/music-intro.wav c48/music-main.wav c48/speech-words.wav -r $1 -e floating-point -b 32 \
    long.wav 2>/dev/null
  local seconds
  seconds=$(soxi -D long.wav)
  echo "== speed, $seconds s of stereo 32-bit float at $1 Hz; one thread each"
  hyperfine --runs "$runs" --warmup 1 --export-json speed.json \
    -n ours "$bin/resample_wav long.wav out.ours.wav" \
    -n sox "sox -D long.wav -b 16 out.sox.wav rate -v 44100" \
    -n ffmpeg "ffmpeg -nostdin -loglevel error -y -i long.wav -ar 44100 -c:a pcm_s16le out.ffmpeg.wav"
  python3 - "$seconds" <<'PY'
import json, sys
seconds = float(sys.argv[1])
means = {r['command']: r['mean'] for r in json.load(open('speed.json'))['results']}
for name, mean in means.items():
    print('%-8s %7.1f x real time   %s / ours %.2f' % (name, seconds / mean, name, mean / means['ours']))
PY
}
speed 48000
speed 96000
speed 192000

# memory RATE CHANNELS ENCODING: wav2qvs's peak over the larger of the data
# and its conversion, for the long file at RATE.
memory() {
  sox c48/music-intro.wav c48/music-main.wav c48/speech-words.wav -r $1 -c $2 $3 long.wav \
    2>/dev/null
  local peak data out
  peak=$( { /usr/bin/time -f %M "$bin/wav2qvs" long.wav >/dev/null; } 2>&1)
  data=$(( $(stat -c %s long.wav) / 1024 ))
  out=$(( ($(stat -c %s long.qvs) - 24) * 2 * $2 / 1024 ))
  rm -f long.qvs
  echo "wav2qvs, $1 Hz, $2 channels, $3: peak $peak KiB, data $data KiB, converted $out KiB:" \
    "peak less the larger $(( peak - (data > out ? data : out) )) KiB"
}
echo "== memory"
memory 48000 2 '-e floating-point -b 32'
memory 8000 1 '-b 16'
