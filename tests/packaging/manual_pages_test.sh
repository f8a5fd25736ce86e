#!/usr/bin/env bash
# The manual pages as a reader meets them: `man -l` renders every page in the tree and every
# page the build installs without a warning at 80 columns, and no page in the tree carries
# a build placeholder (@NAME@) that a reader would take for its text.
# Usage: manual_pages_test.sh <source dir> <build dir>
# Exit 77 (skipped) when man is not installed.
set -uo pipefail
src=$1 build=$2
# Lines are measured in characters: the pages draw rules and bullets outside ASCII.
export LC_ALL=C.UTF-8
command -v man >/dev/null || { echo "SKIP: man is not installed"; exit 77; }

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

pages=("$src"/packaging/man/*.1 "$build"/packaging/man/*.1)
[ ${#pages[@]} -ge 4 ] || fail "too few pages found: ${pages[*]}"
for page in "${pages[@]}"; do
    name=${page#"$src/"}
    name=${name#"$build/"}
    out=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$out" ] && pass "$name renders without warnings" || fail "$name: $out"
    text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | col -bx)
    [ -n "$text" ] || fail "$name renders empty"
    # A line wider than the terminal means a word or an example man could not break.
    wide=$(while IFS= read -r line; do ((${#line} > 80)) && printf '%s\n' "$line"; done <<<"$text")
    [ -z "$wide" ] || fail "$name: lines wider than 80 columns: $wide"
done
for page in "$src"/packaging/man/*.1; do
    placeholder=$(grep -n '@[A-Za-z_]*@' "$page")
    [ -z "$placeholder" ] && pass "$(basename "$page") holds no placeholder" ||
        fail "$(basename "$page"): $placeholder"
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
