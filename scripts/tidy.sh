#!/usr/bin/env bash
# clang-tidy over the program's own code (src/, tools/) with the checks of .clang-tidy:
# run it before you stop. Exits non-zero on any finding. `bash scripts/tidy.sh [FILE...]`
# checks only the files named.
set -euo pipefail
cd "$(dirname "$0")/.."
# The ci build: its compile commands, and the files moc and uic generate, which the
# window's sources include.
cmake --preset ci >/dev/null 2>&1 || cmake --preset ci
cmake --build --preset ci -j 2 --target vantrel-cli vantrel-configurator reader-sim >/dev/null
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files 'src/*.cpp' 'tools/*.cpp' | grep -v '_win32\.cpp$')
fi
log=build/ci/tidy.log
run-clang-tidy -quiet -p build/ci -j 2 "${files[@]}" >"$log" 2>/dev/null || true
if grep -E '(warning|error):' "$log"; then
  echo "clang-tidy: the findings above (all of its output in $log)"
  exit 1
fi
echo "clang-tidy: no findings in ${#files[@]} files"
