#!/usr/bin/env bash
# Configures and builds with the given CMake preset (default: ci): the whole tree, or only
# the targets named after the preset (and what they link).
#
#   scripts/build.sh [PRESET] [TARGET...]      e.g. scripts/build.sh ci vantrel-configurator
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-ci}"
shift || true
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)" "${targets[@]}"
