#!/usr/bin/env bash
# The Win32 port search under wine, held against the registry's own listing of the serial
# device map: same ports, same order, an empty value as an empty line, and a value that
# is not text ending the list with its error.
# Usage: port_list_test.sh <port_list.exe> <wine prefix dir>
set -euo pipefail
exe=$1
export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
map_key='HKLM\HARDWARE\DEVICEMAP\SERIALCOMM'

work=$(mktemp -d)
socat_pid=""
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
# A step that fails without a word (its output is thrown away) still says which it was.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

# Creating a prefix takes half a minute: once per build directory.
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1

# COM5 behind a pseudo-terminal, as a USB adapter would appear.
socat "PTY,link=$work/ttyA,raw" "PTY,link=$work/ttyB,raw" &
socat_pid=$!
for _ in $(seq 50); do [ -e "$work/ttyA" ] && break; sleep 0.1; done
[ -e "$work/ttyA" ] || fail "socat made no pseudo-terminal"
wine reg add 'HKLM\Software\Wine\Ports' /v COM5 /t REG_SZ /d "$work/ttyA" /f >/dev/null
wineserver -k
# A persistent server keeps the values added below (the map is volatile) between runs.
wineserver -p

# The data column of each value, in the registry's enumeration order.
registry_map() {
    wine reg query "$map_key" | tr -d '\r' | awk -F '    ' 'NF >= 3 && $3 ~ /^REG_/ { print $4 }'
}

check_same() {
    local case=$1 expected actual rc=0
    expected=$(registry_map)
    actual=$(wine "$exe" | tr -d '\r') || rc=$?
    [ "$rc" -eq 0 ] || fail "$case: exit code $rc, output: $actual"
    [ "$actual" = "$expected" ] || fail "$case: listed [$actual], registry has [$expected]"
    echo "ok: $case"
}

check_same "the map wine keeps"
registry_map | grep -qx COM5 || fail "COM5 is not in the map"

wine reg add "$map_key" /v Empty /t REG_SZ /d "" /f >/dev/null
wine reg add "$map_key" /v Twin /t REG_SZ /d COM5 /f >/dev/null
wine reg add "$map_key" /v Expandable /t REG_EXPAND_SZ /d 'COM%N%' /f >/dev/null
check_same "an empty value, a duplicate and an expandable text"
[ "$(wine "$exe" | tr -d '\r' | grep -c '^$')" -eq 1 ] || fail "the empty value is not one empty line"

wine reg add "$map_key" /v Bogus /t REG_DWORD /d 7 /f >/dev/null
rc=0
actual=$(wine "$exe" | tr -d '\r') || rc=$?
[ "$rc" -eq 2 ] || fail "a number value: exit code $rc, output: $actual"
# The ports the registry enumerates before the number value, then the error naming it.
expected=$(wine reg query "$map_key" | tr -d '\r' | awk -F '    ' '
    NF >= 3 && $3 == "REG_DWORD" { print "error: Invalid data type for \047" $2 "\047"; exit }
    NF >= 3 && $3 ~ /^REG_/ { print $4 }')
[ "$actual" = "$expected" ] || fail "a number value: [$actual], expected [$expected]"
echo "ok: a number value ends the list with its error"
