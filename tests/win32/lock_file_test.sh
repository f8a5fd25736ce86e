#!/usr/bin/env bash
# The site lock's system calls on both branches: the Linux build and the Windows build under
# wine run the same checks (a second handle refused while the first holds the lock file and
# reading who holds it, the lock had once let go, a folder under the name refused).
# Usage: lock_file_test.sh <lock_file.exe> <Linux driver> <wine prefix dir>
set -euo pipefail
exe=$1 native=$2
source "$(dirname "$0")/wine_setup.sh" "$3"

mkdir "$work/linux" "$work/windows"
"$native" "$work/linux" >"$work/linux.txt" || { cat "$work/linux.txt" >&2; fail "the Linux build"; }
wine "$exe" "$(winepath -w "$work/windows")" 2>/dev/null | tr -d '\r' >"$work/windows.txt" ||
    { cat "$work/windows.txt" >&2; fail "the Windows build"; }
grep -q '^ok: a folder under the name' "$work/windows.txt" || fail "the Windows build stopped early"
diff -u "$work/linux.txt" "$work/windows.txt" >&2 || fail "the two branches differ"
echo "ok: $(grep -c '^ok:' "$work/windows.txt") checks hold on both branches"
