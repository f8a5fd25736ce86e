#!/usr/bin/env bash
# The files that tell the desktop about the program: the menu entry and the AppStream
# metainfo pass their validators, the manual pages format without a warning, and all of
# them agree with the program on its name, icon and version.
# Usage: metadata_test.sh <source dir> <build dir>
# Exit 77 (skipped) when the validators are not installed.
set -euo pipefail
src=$1 build=$2
id=com.vantrel.Configurator
desktop=$src/packaging/$id.desktop
metainfo=$build/packaging/$id.metainfo.xml
program=$build/src/app/vantrel-configurator

for tool in desktop-file-validate appstreamcli groff update-mime-database; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# Validators: a warning counts as a failure, so a new key with a typo cannot slip by.
out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ] && pass "desktop entry validates" ||
    fail "desktop-file-validate: $out"
out=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1) && pass "metainfo validates" ||
    fail "appstreamcli: $out"
# Every page in the tree, also one whose program this build leaves out.
for page in "$src"/packaging/man/*.1; do
    out=$(LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 "$page" 2>&1)
    [ -z "$out" ] && pass "$(basename "$page") formats cleanly" || fail "$(basename "$page"): $out"
done

# The CFG files' type: shared-mime-info takes the definition, and the simulated reader's
# manual page describes every option its help lists.
mime=$src/packaging/mime/$id.xml
datadir=$(mktemp -d)
trap 'rm -rf "$datadir"' EXIT
mimedir=$datadir/mime
mkdir -p "$mimedir/packages"
cp "$mime" "$mimedir/packages/"
# A database outside the search path earns a note; this one is looked up where it is.
out=$(XDG_DATA_DIRS=$datadir XDG_DATA_HOME=$datadir update-mime-database "$mimedir" 2>&1) && [ -z "$out" ] &&
    grep -q '^application/x-vantrel-cfg$' "$mimedir/types" &&
    pass "CFG file type registers" || fail "update-mime-database: $out"
sim=$build/tools/reader-sim/reader-sim
if [ -x "$sim" ]; then
    for option in $("$sim" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
        grep -qF -- "$(sed 's/-/\\-/g' <<<"$option")" "$src/packaging/man/vantrel-reader-sim.1" ||
            fail "vantrel-reader-sim.1 does not describe $option"
    done
fi

# What a key of the desktop entry says.
entry() { sed -n "s/^$1=//p" "$desktop"; }
caption=$(sed -n '/name="windowTitle"/{n;s/.*<string>\(.*\)<\/string>.*/\1/p}' "$src/src/app/main_window.ui")
# The caption's English, from the translation the window loads.
english_caption=$(sed -n "/<source>$caption<\/source>/{n;s/.*<translation>\(.*\)<\/translation>.*/\1/p}" "$src/i18n/vantrel_en.ts")
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version | sed -n 's/^vantrel-configurator //p')

# Each row: what is checked | what it is | what it must be.
while IFS='|' read -r what actual expected; do
    [ "$actual" = "$expected" ] && pass "$what" || fail "$what: [$actual], expected [$expected]"
done <<ROWS
menu entry starts the installed program with a file|$(entry Exec)|vantrel-configurator %f
menu entry opens the CFG file type|$(entry MimeType)|$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$mime");
metainfo provides the CFG file type|$(sed -n 's:.*<mediatype>\(.*\)</mediatype>.*:\1:p' "$metainfo")|$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$mime")
menu entry icon is the installed icon|$(entry Icon)|$id
Russian menu name is the window caption|$(entry 'Name\[ru\]')|$caption
menu name is the English window caption|$(entry Name)|$english_caption
metainfo id|$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")|$id
metainfo launches the menu entry|$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")|$(basename "$desktop")
metainfo release is the program's version|$(sed -n 's:.*<release version="\([^"]*\)".*:\1:p' "$metainfo")|$version
manual page version is the program's version|$(sed -n 's/^\.TH .*"Vantrel Configurator \([^"]*\)".*/\1/p' "$build/packaging/man/vantrel-configurator.1")|$version
ROWS
[ -n "$version" ] || fail "the program printed no version"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
