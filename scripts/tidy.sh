#!/usr/bin/env bash
# clang-tidy over the program's own code (src/, tools/) with the checks of .clang-tidy:
# run it before you stop. Exits non-zero on any finding. `bash scripts/tidy.sh [FILE...]`
# checks only the files named.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/tidy
# Its own build folder: the compile commands of the ci preset, and the files that moc and
# uic generate, which the window's sources include.
cmake --preset ci -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DVANTREL_BENCH=OFF >/dev/null
cmake --build "$build" -j 2 --target vantrel_core vantrel_link vantrel_app vantrel-cli vantrel-configurator \
  reader_sim reader-sim >/dev/null
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files 'src/*.cpp' 'tools/*.cpp' | grep -v '_win32\.cpp$')
fi
run-clang-tidy -quiet -p "$build" -j 2 "${files[@]}" 2>/dev/null | tee "$build/tidy.log" \
  | grep -E '(warning|error):' && { echo "clang-tidy: findings above (all in $build/tidy.log)"; exit 1; }
echo "clang-tidy: no findings in ${#files[@]} files"
