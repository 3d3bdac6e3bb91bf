#!/usr/bin/env bash
# Packs the extractor's two benchmark sets, (a) 20,000 members of 1 to 16 KiB
# and (b) four of 256 MiB, from the files the extractor made of them, side by
# side in one hyperfine run per set with `cat` of the same files, in the same
# order, into one file; then prints the ratios and arcpack's peak memory,
# with the size of the list beside it.
#
# Usage: bench/arcpack_vs_cat.sh [path/to/arcpack [path/to/extractor]]
#        (default build/release/bin/; needs hyperfine, python3, GNU time)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
arcpack=$(realpath "${1:-$root/build/release/bin/arcpack}")
extractor=$(realpath "${2:-$root/build/release/bin/extractor}")
work=$(mktemp -d "${TMPDIR:-/tmp}/arcpack-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

df -T . | tail -1
python3 "$root/bench/extractor_archives.py"
for name in small large; do
    mkdir "$name"
    (cd "$name" && "$extractor" "../$name.arc" > "../$name.list")
    rm "$name.arc"
done

for name in small large; do
    # The files in list order, for cat; the names hold no blanks.
    tr -d '\r' < "$name.list" | sed 's/^Extracting \(.*\) @ .*/\1/' > "$name.names"
    hyperfine --warmup 1 --runs 5 \
        --prepare "rm -f out.arc copy" \
        --export-json "$name.json" \
        -n arcpack "cd $name && '$arcpack' ../out.arc < ../$name.list > /dev/null" \
        -n cat "cd $name && xargs cat < ../$name.names > ../copy"
    python3 - "$name" "$name.json" <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[2]))["results"]}
print("%s: ratio arcpack / cat: %.2f" % (sys.argv[1], results["arcpack"] / results["cat"]))
PY
done

# Peak resident memory of one run on each set, and the list's size.
for name in small large; do
    rm -f out.arc
    peak=$(cd "$name" && /usr/bin/time -v "$arcpack" ../out.arc < "../$name.list" 2>&1 >/dev/null |
        sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p')
    echo "peak memory, $name set: $peak KiB (list: $(($(wc -c < "$name.list") / 1024)) KiB)"
done
