#!/usr/bin/env bash
# The Windows build under wine: extracts the archive of four 256 MiB members
# with it and with an earlier Windows build, side by side in one hyperfine run
# with `cat` of the archive to a file, and prints the ratios. Wine runs in a
# throw-away prefix with a persistent server, so that its start-up is paid
# once, before the runs.
#
# Usage: bench/extractor_wine.sh path/to/extractor.exe path/to/earlier/extractor.exe
#        (needs wine, hyperfine, python3)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "$1")
earlier=$(realpath "$2")
source "$root/tools/wine-prefix.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/extractor-wine.XXXXXX")
cleanup() {
    wine_prefix_stop
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
wine_prefix_start "$work/prefix"

python3 "$root/bench/extractor_archives.py" large
hyperfine --warmup 1 --runs 3 \
    --prepare "rm -rf out && mkdir out" \
    --export-json large.json \
    -n extractor "cd out && wine '$program' ../large.arc >/dev/null" \
    -n earlier "cd out && wine '$earlier' ../large.arc >/dev/null" \
    -n cat "cat large.arc > out/copy"
python3 - large.json <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
for other in ("cat", "earlier"):
    print("ratio extractor / %s: %.2f" % (other, results["extractor"] / results[other]))
print("ratio earlier / cat: %.2f" % (results["earlier"] / results["cat"]))
PY
