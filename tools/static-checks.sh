#!/usr/bin/env bash
# clang-tidy (the checks in .clang-tidy) over every source of the debug
# build's compile_commands.json, then cppcheck over the tools' sources and the
# fuzz targets. Fails on any finding of either.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset debug >/dev/null
# Generated files must exist before the sources are read.
cmake --build --preset debug -j 8 >/dev/null

sources=$(python3 - <<'PY'
import json, os
root = os.getcwd()
for command in json.load(open('build/debug/compile_commands.json')):
    path = os.path.realpath(command['file'])
    if path.startswith(root + '/') and not path.startswith(root + '/build/'):
        print(path)
PY
)
echo "clang-tidy: $(wc -l <<<"$sources") sources"
if ! xargs -P 8 -n 4 clang-tidy -p build/debug --quiet <<<"$sources" >build/debug/clang-tidy.log 2>&1; then
  grep -E 'warning:|error:' -A 3 build/debug/clang-tidy.log || cat build/debug/clang-tidy.log
  echo "clang-tidy: findings" >&2
  exit 1
fi

# One run per family: each may use a name another uses for a type of its
# own (HostFile); wav2qvs builds on tambrix's driver and host.
echo "cppcheck"
check() {
  cppcheck --quiet --error-exitcode=1 --std=c++20 --language=c++ \
    --enable=warning,performance,portability --inline-suppr \
    --suppress=missingIncludeSystem -I tests/fuzz "$@"
}
check -I converter -I qvs converter qvs tests/fuzz/fuzz_sound_file.cpp tests/fuzz/fuzz_mask.cpp \
  tests/fuzz/fuzz_failure.cpp tests/fuzz/replay_main.cpp
check -I extractor -I archive extractor archive tests/fuzz/fuzz_archive.cpp \
  tests/fuzz/fuzz_failure.cpp tests/fuzz/replay_main.cpp
check -I wav2qvs -I qvs -I converter -I tests/converter wav2qvs tests/fuzz/fuzz_wave.cpp
# The packer has a HostHandle of its own, and links the extractor's console.
check -I packer -I archive -I extractor packer extractor/console.cpp extractor/announce.cpp \
  tests/fuzz/fuzz_list.cpp tests/fuzz/fuzz_failure.cpp tests/fuzz/replay_main.cpp
echo "static checks: no finding"
