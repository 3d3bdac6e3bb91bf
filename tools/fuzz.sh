#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for a bounded time,
# starting from the seed corpus and the regression cases. Fails on any
# finding; the input that caused it is left in build/fuzz/artifacts/<target>/.
#
#   tools/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
targets=(fuzz_sound_file fuzz_mask fuzz_archive fuzz_wave fuzz_list fuzz_web)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 8
# Absolute paths: the archive target works in a directory of its own.
build=$PWD/build/fuzz
python3 tests/fuzz/make_seeds.py --out "$build/seeds"

declare -A max_len=([fuzz_sound_file]=4096 [fuzz_mask]=160 [fuzz_archive]=32768 [fuzz_wave]=4096
  [fuzz_list]=4096 [fuzz_web]=4096)
total=0
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  artifacts=$build/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  inputs=("$build/seeds/$target")
  if [[ -d tests/fuzz/regressions/$target ]]; then
    inputs+=("$PWD/tests/fuzz/regressions/$target")
  fi
  log=$build/$target.log
  echo "fuzzing $target for ${seconds}s"
  if ! "$build/bin/$target" "$corpus" "${inputs[@]}" \
      -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" \
      >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "$target: finding, see $log and $artifacts/" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "$target: ${runs:-0} executions, no finding"
  total=$((total + ${runs:-0}))
done
echo "all targets: $total executions, no finding"
