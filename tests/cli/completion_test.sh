#!/usr/bin/env bash
# Shell completion of vantrel-cli. bash: the file is found by bash-completion's loader under
# the command's name, registered with `complete`, and driven through COMP_WORDS for each
# case of a table. zsh: the file is loaded by `zsh -f` with compinit, registered for the
# command, and its function run with the completion builtins recorded.
# A vantrel-cli on PATH lists two fixed serial ports for `ports`, records every call, and
# passes everything else to the real program; no call may be one that opens a port.
# Usage: completion_test.sh <source dir> <vantrel-cli>
# Exit 77 (skipped) when bash-completion is not installed.
set -uo pipefail
# One order of sorting, whatever the locale: "rfc2217+tls://" before "rfc2217://".
export LC_ALL=C
src=$1 cli=$2
bash_file=$src/packaging/completion/vantrel-cli.bash
zsh_file=$src/packaging/completion/_vantrel-cli
[ -f /usr/share/bash-completion/bash_completion ] || { echo "SKIP: bash-completion is not installed"; exit 77; }

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/files/saved" "$work/user/completions"
cat >"$work/bin/vantrel-cli" <<EOF
#!/usr/bin/env bash
printf '%s\n' "\$*" >>"$work/calls"
if [ "\$*" = ports ]; then
    echo 'ttyUSB0         FT232R USB UART  maker: FTDI  USB 0403:6001  serial A10K3X9'
    echo 'ttyS0           -'
    exit 0
fi
if [ "\${1-}" = doors ] && [ -n "\${FAKE_DOORS-}" ]; then
    [ "\$*" = "doors --site \$FAKE_DOORS --names" ] || exit 2
    printf '%s\n' lobby-east lobby-west garage-gate @lobby @garage @all
    exit 0
fi
exec "$cli" "\$@"
EOF
chmod +x "$work/bin/vantrel-cli"
export PATH=$work/bin:$PATH
cd "$work/files"
touch lobby.json golden.JSON old.CFG fw.ROM notes.txt site.toml
ln -s /dev/null link

# --- bash ----------------------------------------------------------------------------

# bash-completion loads the file by the command's name from a completions folder.
cp "$bash_file" "$work/user/completions/vantrel-cli"
registered=$(BASH_COMPLETION_USER_DIR=$work/user bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    _completion_loader vantrel-cli
    complete -p vantrel-cli' 2>&1)
[ "$registered" = "complete -F _vantrel_cli vantrel-cli" ] && pass "bash-completion loads it by name" ||
    fail "complete -p vantrel-cli: $registered"

# The completions bash offers at the end of a command line, one per line, sorted.
bash_completions() {
    BASH_COMPLETION_USER_DIR=$work/user bash --norc --noprofile -c '
        source /usr/share/bash-completion/bash_completion
        _completion_loader vantrel-cli
        # Outside a real completion bash refuses compopt; what it would set is no offer.
        compopt() { :; }
        COMP_LINE=$1
        COMP_POINT=${#COMP_LINE}
        read -ra COMP_WORDS <<<"$COMP_LINE"
        [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        handler=$(complete -p vantrel-cli | sed -n "s/.*-F \([^ ]*\) .*/\1/p")
        "$handler" vantrel-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$1" 2>&1 | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//'
}

# Each row: the line typed | the completions, sorted.
while IFS='|' read -r line expected; do
    [ -z "$line" ] && continue
    actual=$(bash_completions "$line")
    [ "$actual" = "$expected" ] && pass "bash: [$line]" || fail "bash: [$line]: [$actual], expected [$expected]"
done <<'ROWS'
vantrel-cli wr|write
vantrel-cli --ver|--version
vantrel-cli write --ver|--verify
vantrel-cli write --settings |golden.JSON lobby.json old.CFG saved
vantrel-cli audit ttyS0 --settings l|lobby.json
vantrel-cli read ttyS0 --cfg |old.CFG saved
vantrel-cli station --settings lobby.json --flash |fw.ROM saved
vantrel-cli station --watch |saved
vantrel-cli monitor ttyS0 --output n|notes.txt
vantrel-cli write ttyS0 --report |fw.ROM golden.JSON link lobby.json notes.txt old.CFG saved site.toml
vantrel-cli apply --site site.toml --key-passphrase-file n|notes.txt
vantrel-cli read ttyS0 --key-p|--key-passphrase-file
vantrel-cli apply --site site.toml --allow|--allow-downgrade
vantrel-cli read |rfc2217+tls:// rfc2217:// tcp:// tls:// ttyS0 ttyUSB0
vantrel-cli write ttyS0 tty|ttyS0 ttyUSB0
vantrel-cli audit --settings lobby.json r|rfc2217+tls:// rfc2217://
vantrel-cli monitor ./li|./link
vantrel-cli flash ttyUSB0 |fw.ROM rfc2217+tls:// rfc2217:// saved tcp:// tls:// ttyS0 ttyUSB0
vantrel-cli write ttyS0 --wiegand 3|34 37
vantrel-cli write ttyS0 --compat |off on
vantrel-cli write ttyS0 --format |default= em_marine= hid= icode= mifare=
vantrel-cli preview --format |
vantrel-cli write ttyS0 --byte-order |
vantrel-cli apply --jobs |
vantrel-cli apply --plan |golden.JSON lobby.json saved
vantrel-cli apply --dry-run --plan-out |fw.ROM golden.JSON link lobby.json notes.txt old.CFG saved site.toml
vantrel-cli apply --batch |1,10%,100%
vantrel-cli apply --max-failures |0 1 5%
vantrel-cli audit ttyS0 --jobs |
vantrel-cli ports |
vantrel-cli station --settings lobby.json |
ROWS

# Door names, @groups, @all and @failed where a site file is given (--site or VANTREL_SITE), as
# `vantrel-cli doors --site FILE --names` prints them.
while IFS='|' read -r site line expected; do
    [ -z "$line" ] && continue
    actual=$(FAKE_DOORS=site.toml VANTREL_SITE=$site bash_completions "$line")
    [ "$actual" = "$expected" ] && pass "bash, site [$site]: [$line]" ||
        fail "bash, site [$site]: [$line]: [$actual], expected [$expected]"
done <<'ROWS'
|vantrel-cli read --site site.toml lobby|lobby-east lobby-west
|vantrel-cli write --site site.toml ttyS0 @|@all @failed @garage @lobby
|vantrel-cli apply --site site.toml !lobby|!lobby-east !lobby-west
|vantrel-cli audit --site site.toml --exclude @g|@garage
|vantrel-cli read --site site.toml --exclude |@all @failed @garage @lobby garage-gate lobby-east lobby-west
site.toml|vantrel-cli audit --settings lobby.json g|garage-gate
|vantrel-cli read g|
ROWS

# Every option that `COMMAND --help` lists completes after "--", for every command the
# program's help lists.
for command in $(vantrel-cli --help | awk '/^Commands:/ { l = 1; next } l && /^$/ { exit } l { print $1 }'); do
    listed=$(vantrel-cli "$command" --help | grep -oE '^ +(-[A-Za-z], )?--[a-z][a-z0-9-]*' | sed 's/.*--/--/' | sort | tr '\n' ' ' | sed 's/ $//')
    actual=$(bash_completions "vantrel-cli $command --")
    [ -n "$listed" ] && [ "$actual" = "$listed" ] && pass "bash: every option of $command" ||
        fail "bash: options of $command: [$actual], help lists [$listed]"
done

# With the real program, when it has the doors subcommand: a site file of its own.
if "$cli" doors --help >/dev/null 2>&1; then
    printf '{"wiegand":26}\n' >lobby-settings.json
    cat >real-site.toml <<'EOF'
name = "Completion test"
record = "record.jsonl"
[groups.lobby]
settings = "lobby-settings.json"
[doors]
lobby-east = { port = "/dev/ttyUSB7", group = "lobby" }
EOF
    expected=$("$cli" doors --site real-site.toml --names | grep '^l' | sort | tr '\n' ' ' | sed 's/ $//')
    actual=$(bash_completions "vantrel-cli read --site real-site.toml l")
    [ -n "$expected" ] && [ "$actual" = "$expected" ] && pass "bash: doors of a real site file" ||
        fail "bash: doors of a real site file: [$actual], expected [$expected]"
else
    echo "skipped: door names from the program itself (vantrel-cli has no doors subcommand)"
fi

# --- zsh -----------------------------------------------------------------------------

if command -v zsh >/dev/null; then
    mkdir -p "$work/zsh"
    cp "$zsh_file" "$work/zsh/"
    out=$(zsh -f -c '
        fpath=($1 $fpath)
        autoload -Uz compinit && compinit -u -d $2/zcompdump || exit 1
        print -r -- "registered: $_comps[vantrel-cli]"
        autoload +X _vantrel-cli' _ "$work/zsh" "$work" 2>&1)
    [ "$out" = "registered: _vantrel-cli" ] && pass "zsh -f with compinit loads it" ||
        fail "zsh -f with compinit: $out"

    # The function run with the builtins that take its results recorded: what it offers,
    # before zsh filters the offers by what was typed.
    zsh_offers() {
        zsh -f -c '
            fpath=($1 $fpath)
            autoload -Uz compinit && compinit -u -d $2/zcompdump
            compadd() {
                local -a words_; local array=
                while (( $# )); do
                    case $1 in
                        -a) array=1 ;;
                        -S|-X|-J|-P) shift ;;
                        --) shift; break ;;
                        -*) ;;
                        *) break ;;
                    esac
                    shift
                done
                if [[ -n $array ]]; then for a in "$@"; do print -l -- ${(P)a}; done; else print -l -- "$@"; fi
            }
            _files() { print -r -- "files: $*" }
            _describe() { print -l -- ${(P)4%%:*} }
            compset() { return 0 }
            words=(${(z)3})
            [[ $3 == *" " ]] && words+=("")
            CURRENT=$#words
            PREFIX=$words[CURRENT]
            autoload +X _vantrel-cli
            _vantrel-cli' _ "$work/zsh" "$work" "$1" 2>&1 | sort | tr '\n' ' ' | sed 's/ $//'
    }
    while IFS='|' read -r line expected; do
        [ -z "$line" ] && continue
        actual=$(zsh_offers "$line")
        [ "$actual" = "$expected" ] && pass "zsh: [$line]" || fail "zsh: [$line]: [$actual], expected [$expected]"
    done <<'ROWS'
vantrel-cli write --settings |files: -g *.(#i)(json|cfg)(-.)
vantrel-cli station --flash |files: -g *.(#i)rom(-.)
vantrel-cli apply --plan |files: -g *.(#i)json(-.)
vantrel-cli read |rfc2217+tls:// rfc2217:// tcp:// tls:// ttyS0 ttyUSB0
vantrel-cli flash ttyS0 |files: -g *.(#i)rom(-.) rfc2217+tls:// rfc2217:// tcp:// tls:// ttyS0 ttyUSB0
vantrel-cli write ttyS0 --wiegand |26 34 37 40 42 50 58
vantrel-cli apply --max-failures |0 1 5%
vantrel-cli ports |
ROWS
    actual=$(zsh_offers "vantrel-cli ")
    for command in read write flash station audit monitor preview ports; do
        [[ " $actual " == *" $command "* ]] || fail "zsh: no subcommand $command in [$actual]"
    done
    actual=$(FAKE_DOORS=site.toml zsh_offers "vantrel-cli audit --site site.toml ")
    [[ "$actual" == *"@all"*"lobby-east"* ]] && pass "zsh: doors of a site" || fail "zsh: doors of a site: [$actual]"
else
    fail "zsh is not installed (bash scripts/deps.sh --test installs it)"
fi

# Completion only ever asks for help, the port list and the doors: it opens no port.
bad=$(grep -vE '^(--help|[a-z]+ --help|ports|doors --site .* --names)$' "$work/calls" | sort -u)
[ -z "$bad" ] && pass "only help, ports and doors were asked ($(wc -l <"$work/calls") calls)" ||
    fail "completion ran: $bad"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
