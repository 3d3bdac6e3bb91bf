#!/usr/bin/env bash
# Extracts (a) an archive of 20,000 members of 1 to 16 KiB and (b) one of
# four 256 MiB members, side by side in one hyperfine run per archive with
# `tar -xf` of a tar holding the same files, `cat` of the archive to a file,
# and optionally an earlier build of the extractor; then prints the ratios and
# the peak memory of the extractor.
#
# Usage: bench/extractor_vs_tar.sh [path/to/extractor [path/to/earlier/extractor]]
#        (default build/release/bin/extractor; needs hyperfine, python3, tar,
#        GNU time)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root/build/release/bin/extractor}")
earlier=${2:+$(realpath "$2")}
work=$(mktemp -d "${TMPDIR:-/tmp}/extractor-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

df -T . | tail -1
python3 "$root/bench/extractor_archives.py" --tar

for name in small large; do
    commands=(-n extractor "cd out && '$program' ../$name.arc")
    if [[ -n $earlier ]]; then
        commands+=(-n earlier "cd out && '$earlier' ../$name.arc")
    fi
    hyperfine --warmup 1 --runs 3 \
        --prepare "rm -rf out && mkdir out" \
        --export-json "$name.json" \
        "${commands[@]}" \
        -n tar "cd out && tar -xf ../$name.tar" \
        -n cat "cat $name.arc > out/copy"
    python3 - "$name" "$name.json" <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[2]))["results"]}
for other in ("tar", "cat", "earlier"):
    if other in results:
        print("%s: ratio extractor / %s: %.2f"
              % (sys.argv[1], other, results["extractor"] / results[other]))
PY
done

# Peak resident memory of one extraction of each archive.
for name in small large; do
    rm -rf out && mkdir out
    peak=$(cd out && /usr/bin/time -v "$program" "../$name.arc" 2>&1 >/dev/null |
        sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p')
    echo "peak memory, $name archive: $peak KiB"
done
