#!/usr/bin/env bash
# Runs every end-to-end case of the tools with the debug build's programs
# started under valgrind's memcheck; any memory error or leak fails the case
# through the error exit status.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset debug >/dev/null
cmake --build --preset debug -j 8 --target tambrix wav2qvs extractor arcpack decode_file
bin=build/debug/bin
launcher="valgrind --error-exitcode=99 --leak-check=full -q"

# --asan skips the case that limits the address space, which memcheck's own
# reservations cannot run under either.
python3 tests/converter/tambrix_e2e.py --program "$bin/tambrix" --launcher "$launcher" --asan
python3 tests/converter/faults_e2e.py --program "$bin/tambrix" --launcher "$launcher"
# Large inputs with every clamp, through the program and each decoder path;
# 77 is its skip when sox is missing.
python3 tests/converter/sox_conformance.py --program "$bin/tambrix" --decoder "$bin/decode_file" \
  --launcher "$launcher" ||
  [[ $? -eq 77 ]]
# Without memcheck's debugger server, whose file at the start the full-medium
# case's limit on file sizes would stop.
python3 tests/wav2qvs/wav2qvs_e2e.py --program "$bin/wav2qvs" --tambrix "$bin/tambrix" \
  --extractor "$bin/extractor" --arcpack "$bin/arcpack" --launcher "$launcher --vgdb=no"
python3 tests/extractor/extractor_e2e.py --program "$bin/extractor" --launcher "$launcher"
python3 tests/extractor/faults_e2e.py --program "$bin/extractor" --launcher "$launcher"
# The extractor of the round trips runs under memcheck too.
python3 tests/arcpack/arcpack_e2e.py --program "$bin/arcpack" --extractor "$bin/extractor" \
  --launcher "$launcher"
echo "valgrind: no error in the end-to-end cases"
