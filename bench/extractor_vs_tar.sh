#!/usr/bin/env bash
# Extracts (a) an archive of 20,000 members of 1 to 16 KiB and (b) one of
# four 256 MiB members, side by side in one hyperfine run per archive with
# `tar -xf` of a tar holding the same files and `cat` of the archive to a
# file; then prints the ratios and the peak memory of the extractor.
#
# Also names the file system it ran on and whether it can share extents,
# since both decide what an in-kernel copy costs.
#
# Usage: bench/extractor_vs_tar.sh [path/to/extractor]
#        (default build/release/bin/extractor; needs hyperfine, python3, tar,
#        GNU time)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root/build/release/bin/extractor}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

df -T . | tail -1
stat -f -c "file system type: %T, block size %S" .
head -c 65536 /dev/urandom >extent-probe
if cp --reflink=always extent-probe extent-copy 2>/dev/null; then
    echo "shares extents: yes (cp --reflink=always works)"
else
    echo "shares extents: no (cp --reflink=always refused)"
fi
rm -f extent-probe extent-copy

# Writes NAME.arc and a directory NAME/ with the same files as members.
python3 - <<'PY'
import os, random, struct

def write(name, sizes, chunk_of):
    os.mkdir(name)
    entries, offset = [], 4 + 21 * len(sizes)
    for i, size in enumerate(sizes):
        member = "M%07d.DAT" % i
        entries.append((offset, size, member))
        offset += size
    with open(name + ".arc", "wb") as arc:
        arc.write(struct.pack("<i", 4 + 21 * len(sizes)))
        for offset, size, member in entries:
            arc.write(struct.pack("<ii13s", offset, size, member.encode()))
        for offset, size, member in entries:
            with open(os.path.join(name, member), "wb") as f:
                left = size
                while left:
                    piece = chunk_of(min(left, 1 << 20))
                    arc.write(piece)
                    f.write(piece)
                    left -= len(piece)

random.seed(1)
noise = random.randbytes(1 << 20)
write("small", [random.randint(1024, 16384) for _ in range(20000)], lambda n: noise[:n])
write("large", [256 << 20] * 4, lambda n: noise[:n])
PY
for name in small large; do
    tar -cf "$name.tar" -C "$name" .
    rm -rf "$name"
done

for name in small large; do
    hyperfine --warmup 1 --runs 3 \
        --prepare "rm -rf out && mkdir out" \
        --export-json "$name.json" \
        -n extractor "cd out && '$program' ../$name.arc" \
        -n tar "cd out && tar -xf ../$name.tar" \
        -n cat "cat $name.arc > out/copy"
    python3 - "$name.json" <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
for other in ("tar", "cat"):
    print("ratio extractor / %s: %.2f" % (other, results["extractor"] / results[other]))
PY
done

# Peak resident memory of one extraction of each archive.
for name in small large; do
    rm -rf out && mkdir out
    peak=$(cd out && /usr/bin/time -v "$program" "../$name.arc" 2>&1 >/dev/null |
        sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p')
    echo "peak memory, $name archive: $peak KiB"
done
