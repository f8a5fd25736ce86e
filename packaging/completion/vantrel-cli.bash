# bash completion for vantrel-cli                             -*- shell-script -*-
#
# Completes the subcommands and their options as the program's own help lists them, the
# serial ports that `vantrel-cli ports` lists (which opens no port), tcp:// and rfc2217://
# (tls:// and rfc2217+tls:// inside TLS),
# door names and @groups of the site file given with --site (or VANTREL_SITE), and the
# files each option takes: settings .json and .CFG files, .ROM images, site .toml files.
# Installed as /usr/share/bash-completion/completions/vantrel-cli, where bash-completion
# loads it the first time vantrel-cli is completed.
#
# A new subcommand needs nothing here: its name, options and arguments come from the help.
# An option whose value is not a plain file takes one line in the `case $prev` below.

# The subcommands with their one-line descriptions, from `vantrel-cli --help`.
_vantrel_cli_commands()
{
    "$1" --help 2>/dev/null |
        awk '/^Commands:/ { listing = 1; next } listing && /^$/ { exit } listing && /^  [a-z]/ { print $1 }'
}

# A subcommand's help: its usage line and its options.
_vantrel_cli_help()
{
    "$1" "$2" --help 2>/dev/null
}

# Every option a help text lists ("  -j, --json", "  --settings <FILE>").
_vantrel_cli_options_of()
{
    grep -oE '^ +(-[A-Za-z], )?--[a-z][a-z0-9-]*' <<<"$1" | sed 's/.*--/--/'
}

# The options of a help text that take a value ("  --settings <FILE>").
_vantrel_cli_valued_options_of()
{
    grep -oE '^ +(-[A-Za-z], )?--[a-z][a-z0-9-]* <' <<<"$1" | sed 's/.*--/--/; s/ <$//'
}

# The site file named on the line (--site FILE or --site=FILE), else $VANTREL_SITE.
_vantrel_cli_site()
{
    local i
    for ((i = 2; i < ${#words[@]}; i++)); do
        if [[ ${words[i]} == --site ]] && ((i + 1 < ${#words[@]} && i + 1 != cword)); then
            printf '%s\n' "${words[i + 1]}"
            return
        fi
        if [[ ${words[i]} == --site=* ]] && ((i != cword)); then
            printf '%s\n' "${words[i]#--site=}"
            return
        fi
    done
    [[ -n ${VANTREL_SITE-} ]] && printf '%s\n' "$VANTREL_SITE"
}

# Door names, then @group names and @all, of a site file, and @failed (the doors whose
# latest apply failed, from the site's record). After a "!" (a door, group or pattern left
# out), the same names behind it.
_vantrel_cli_doors()
{
    local program=$1 site
    site=$(_vantrel_cli_site)
    [[ -n $site ]] || return 0
    # A ~ that the shell has not expanded yet.
    [[ $site == "~/"* ]] && site=$HOME/${site#"~/"}
    local mark=
    [[ $cur == '!'* ]] && mark='!'
    { "$program" doors --site "$site" --names 2>/dev/null; echo @failed; } | sed "s/^/$mark/"
}

# Port arguments: the serial ports, the doors of a site, the network schemes and, for a
# name holding a slash, paths (a pseudo-terminal, a link in /dev/serial/by-id).
_vantrel_cli_add_ports()
{
    local program=$1 names
    names="$("$program" ports 2>/dev/null | awk 'NF { print $1 }')"
    names+=$'\n'"$(_vantrel_cli_doors "$program")"
    local IFS=$'\n'
    COMPREPLY+=($(compgen -W "$names" -- "$cur"))
    if [[ $cur != *//* ]]; then
        local schemes=($(compgen -W $'tcp://\nrfc2217://\ntls://\nrfc2217+tls://' -- "$cur"))
        if ((${#schemes[@]})); then
            COMPREPLY+=("${schemes[@]}")
            compopt -o nospace
        fi
    fi
    [[ $cur == */* && $cur != *://* ]] && _filedir
    return 0
}

_vantrel_cli()
{
    local cur prev words cword split
    _init_completion -s -n : || return

    local program=${words[0]}
    if ((cword == 1)); then
        COMPREPLY=($(compgen -W "$(_vantrel_cli_commands "$program") --help --version" -- "$cur"))
        return
    fi
    local command=${words[1]}
    local help
    help=$(_vantrel_cli_help "$program" "$command")

    case $prev in
        --settings)
            _filedir '@([jJ][sS][oO][nN]|[cC][fF][gG])'
            return
            ;;
        --cfg)
            _filedir '@([cC][fF][gG])'
            return
            ;;
        --flash)
            _filedir '@([rR][oO][mM])'
            return
            ;;
        --site)
            _filedir '@([tT][oO][mM][lL])'
            return
            ;;
        --plan)
            # apply's saved plan, as --plan-out wrote it.
            _filedir '@([jJ][sS][oO][nN])'
            return
            ;;
        --watch)
            _filedir -d
            return
            ;;
        --exclude)
            local IFS=$'\n'
            COMPREPLY=($(compgen -W "$(_vantrel_cli_doors "$program")" -- "$cur"))
            return
            ;;
        --door)
            # report's one door: its name, never a group.
            COMPREPLY=($(compgen -W "$(_vantrel_cli_doors "$program" | grep -v '^@')" -- "$cur"))
            return
            ;;
        --wiegand)
            COMPREPLY=($(compgen -W '26 34 37 40 42 50 58' -- "$cur"))
            return
            ;;
        --compat)
            COMPREPLY=($(compgen -W 'on off' -- "$cur"))
            return
            ;;
        --format | --args)
            # write takes FAMILY=TEXT; preview's text is the user's own.
            if [[ $command == write ]]; then
                COMPREPLY=($(compgen -W 'default= em_marine= mifare= hid= icode=' -- "$cur"))
                compopt -o nospace
            fi
            return
            ;;
        --batch)
            # apply's batches: a canary, a tenth, the rest.
            COMPREPLY=($(compgen -W '1,10%,100%' -- "$cur"))
            return
            ;;
        --max-failures)
            COMPREPLY=($(compgen -W '0 1 5%' -- "$cur"))
            return
            ;;
        --byte-order | --no-card | --data | --expect | --jobs)
            return
            ;;
    esac
    # Any other option that takes a value takes a file (--report, --output, ...).
    if [[ $prev == --* ]] && grep -qxF -- "$prev" <<<"$(_vantrel_cli_valued_options_of "$help")"; then
        _filedir
        return
    fi
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_vantrel_cli_options_of "$help")" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    # The arguments the usage line names: PORT, FILE.ROM, DOOR or @GROUP.
    local usage
    usage=$(head -n 1 <<<"$help")
    if [[ $usage == *PORT* ]]; then
        _vantrel_cli_add_ports "$program"
    elif [[ $usage == *DOOR* || $usage == *@GROUP* ]]; then
        local IFS=$'\n'
        COMPREPLY+=($(compgen -W "$(_vantrel_cli_doors "$program")" -- "$cur"))
    fi
    if [[ $usage == *.ROM* ]]; then
        _filedir '@([rR][oO][mM])'
    fi
    __ltrim_colon_completions "$cur"
} &&
    complete -F _vantrel_cli vantrel-cli

# ex: filetype=sh
