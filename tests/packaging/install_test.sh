#!/usr/bin/env bash
# What `cmake --install` puts where a Debian package will put it: the programs, the menu
# entry, the icon in every size, the metainfo, and a manual page for every program.
# Usage: install_test.sh <build dir>
set -euo pipefail
build=$1
id=com.vantrel.Configurator
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cmake --install "$build" --prefix "$root/usr" >/dev/null

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

expected=(
    bin/vantrel-configurator
    bin/vantrel-reader-sim
    share/applications/$id.desktop
    share/metainfo/$id.metainfo.xml
    share/mime/packages/$id.xml
    share/doc/vantrel-configurator/README.md
    share/doc/vantrel-configurator/docs/sites.md
    share/doc/vantrel-configurator/docs/window.png
    share/icons/hicolor/scalable/apps/$id.svg
)
for size in 16 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for path in "${expected[@]}"; do
    [ -e "$root/usr/$path" ] || fail "not installed: $path"
done

# Every installed program, the command-line companion among them when it is built, is
# executable and has its manual page.
for program in "$root"/usr/bin/*; do
    name=$(basename "$program")
    [ -x "$program" ] || fail "$name is not executable"
    ls "$root/usr/share/man/man1/$name.1"* >/dev/null 2>&1 || fail "$name has no manual page"
done

# The command-line companion's completion, where bash-completion and zsh look for it.
if [ -e "$root/usr/bin/vantrel-cli" ]; then
    for path in share/bash-completion/completions/vantrel-cli share/zsh/vendor-completions/_vantrel-cli; do
        [ -f "$root/usr/$path" ] || fail "not installed: $path"
    done
fi

# A PNG's pixels match the size its folder promises.
for png in "$root"/usr/share/icons/hicolor/*x*/apps/$id.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    file "$png" | grep -q ", ${size/x/ x }," || fail "$png is not $size: $(file -b "$png")"
done

# The simulated reader answers under its installed name, and calls itself by it.
"$root/usr/bin/vantrel-reader-sim" --help | grep -q '^Usage: vantrel-reader-sim \[options\]' ||
    fail "vantrel-reader-sim --help: $("$root/usr/bin/vantrel-reader-sim" --help | head -1)"

[ "$failures" -eq 0 ] || exit 1
echo "ok: ${#expected[@]} files and every program's manual page installed"
