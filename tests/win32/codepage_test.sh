#!/usr/bin/env bash
# The Windows code-page conversion (the system's MultiByteToWideChar/WideCharToMultiByte on
# the active code page) under wine with a Russian system locale, held against the Linux
# build's own table: the same bytes for every character and the same characters for every
# byte, including what Windows-1251 cannot hold.
# Usage: codepage_test.sh <codepage.exe> <Linux driver> <wine prefix dir>
set -euo pipefail
exe=$1 native=$2
# Wine takes the system code page from the locale's name; the locale need not be
# installed on the host.
export LC_ALL=ru_RU.UTF-8
source "$(dirname "$0")/wine_setup.sh" "$3"
# A server left from a run under another locale would keep its code page.
wineserver -k >/dev/null 2>&1 || true

acp=$(wine "$exe" --acp 2>/dev/null | tr -d '\r')
[ "$acp" = 1251 ] || fail "wine's system code page is [$acp], not 1251"
echo "ok: the system code page under wine is 1251"

"$native" >"$work/linux.txt"
wine "$exe" 2>/dev/null | tr -d '\r' >"$work/windows.txt"
[ -s "$work/windows.txt" ] || fail "the Windows build printed nothing"
grep -q '^from all bytes:' "$work/windows.txt" || fail "the Windows build stopped early"
if ! diff -u "$work/linux.txt" "$work/windows.txt" >"$work/diff"; then
    head -n 40 "$work/diff" >&2
    fail "the Windows branch differs from the Linux one ($(grep -c '^[-+][a-z]' "$work/diff") lines)"
fi
echo "ok: $(wc -l <"$work/linux.txt") conversions give the same result on both branches"
