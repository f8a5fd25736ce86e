# Sourced by the tests that run a Windows driver under wine, after `set -euo pipefail`: the
# prefix given as $1 (made once per build directory), a work folder removed on exit with
# wine's server, and fail().
export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Creating a prefix takes half a minute: once per build directory.
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
