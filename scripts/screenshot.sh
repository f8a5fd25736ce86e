#!/usr/bin/env bash
# Takes docs/window.png: the window on a virtual screen of exactly its own size, so the
# root window is the window. Usage: scripts/screenshot.sh [path to vantrel-configurator]
# Where the window's shortcut test is built beside it, also docs/firmware-progress.png: the
# window in the middle of a firmware update against the simulated reader; where the
# window's event-loop benchmark is built, docs/window-reading.png: the window half a second
# into a read it awaits (its port commands and the editors the read fills held off).
set -euo pipefail
cd "$(dirname "$0")/.."
app="${1:-build/ci/src/app/vantrel-configurator}"
mkdir -p docs
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
xvfb-run -a -s "-screen 0 492x483x24 -dpi 96" bash -c '
  "$1" & pid=$!
  sleep 3
  import -window root docs/window.png
  kill "$pid"
' _ "$app"
echo "docs/window.png"
shortcuts_test="$(dirname "$app")/../../tests/integration_shortcuts_test"
if [ -x "$shortcuts_test" ]; then
  VANTREL_SCREENSHOT="$PWD/docs/firmware-progress.png" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 492x483x24 -dpi 96" "$shortcuts_test" keyboardOnlyDay >/dev/null
  echo "docs/firmware-progress.png"
fi
read_bench="$(dirname "$app")/../../bench/window_event_loop_bench"
if [ -x "$read_bench" ]; then
  VANTREL_SCREENSHOT="$PWD/docs/window-reading.png" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 492x483x24 -dpi 96" "$read_bench"
  echo "docs/window-reading.png"
fi
