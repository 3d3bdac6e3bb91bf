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
if ! xargs -d '\n' -P 8 -n 4 clang-tidy -p build/debug --quiet <<<"$sources" >build/debug/clang-tidy.log 2>&1; then
  grep -E 'warning:|error:' -A 3 build/debug/clang-tidy.log || cat build/debug/clang-tidy.log
  echo "clang-tidy: findings" >&2
  exit 1
fi

# One run per family: each may use a name another uses for a type of its
# own (HostFile); each family sees the format cores it builds on.
echo "cppcheck"
check() {
  cppcheck --quiet --error-exitcode=1 --std=c++20 --language=c++ \
    --enable=warning,performance,portability --inline-suppr \
    --suppress=missingIncludeSystem -I tests/fuzz "$@"
}
check -I sound_host -I converter -I formats/qvs -I formats/wave sound_host converter \
  formats/qvs formats/wave tests/fuzz/fuzz_sound_file.cpp tests/fuzz/fuzz_mask.cpp \
  tests/fuzz/fuzz_failure.cpp tests/fuzz/replay_main.cpp
check -I wav2qvs -I sound_host -I formats/qvs -I formats/wave -I tests/sound_host wav2qvs \
  tests/fuzz/fuzz_wave.cpp
check -I archive_host -I extractor -I formats/archive archive_host extractor formats/archive \
  tests/fuzz/fuzz_archive.cpp tests/fuzz/fuzz_failure.cpp tests/fuzz/replay_main.cpp
check -I arcpack -I archive_host -I formats/archive arcpack tests/fuzz/fuzz_list.cpp \
  tests/fuzz/fuzz_failure.cpp tests/fuzz/replay_main.cpp
check -I web -I formats/qvs -I formats/wave -I formats/archive -I wav2qvs -I sound_host web \
  tests/fuzz/fuzz_web.cpp tests/fuzz/fuzz_failure.cpp tests/fuzz/replay_main.cpp
echo "static checks: no finding"
