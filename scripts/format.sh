#!/usr/bin/env bash
# Formats every C++ file the repository tracks with the committed .clang-format, or, with
# --check, changes nothing and fails naming the files that differ from it.
#
#   scripts/format.sh            format in place
#   scripts/format.sh --check    for CI: exit 1 when a file is not formatted
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  unformatted=()
  for f in "${files[@]}"; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
  done
  if [ ${#unformatted[@]} -gt 0 ]; then
    echo "not formatted as .clang-format says (run scripts/format.sh):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
  fi
  exit 0
fi
clang-format -i "${files[@]}"
