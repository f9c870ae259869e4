# bash completion for perekod-cli: its options, the code page names after -f and -t, file names
# everywhere else.  Options and names are asked of the program itself (--help, --list) at
# every completion, so they never go stale.

# The program being completed: the command as typed when it runs, else the one on the PATH.
_perekod_cli_program() {
    if [[ -n $1 && -x $1 && ! -d $1 ]] || type -P -- "$1" >/dev/null 2>&1; then
        printf '%s\n' "$1"
    else
        printf '%s\n' perekod-cli
    fi
}

# The options --help lists: the leading words of its indented lines that start with a dash
# ("  -f, --from FROM   ..." gives -f and --from).
_perekod_cli_options() {
    local line word
    "$1" --help 2>/dev/null | while IFS= read -r line; do
        [[ $line =~ ^[[:space:]]+- ]] || continue
        for word in ${line//,/ }; do
            [[ $word == -* ]] || break
            printf '%s\n' "${word%%=*}"
        done
    done
}

# The code page names --list prints.  A line "FROM -> TO" gives FROM as a source (SIDE from)
# and TO as a target (SIDE to); any other line gives its first word as both.
_perekod_cli_names() {
    local line
    "$1" --list 2>/dev/null | while IFS= read -r line; do
        if [[ $line == *' -> '* ]]; then
            if [[ $2 == from ]]; then
                printf '%s\n' "${line%% -> *}"
            else
                printf '%s\n' "${line##* -> }"
            fi
        elif [[ $line =~ ^[[:space:]]*([^[:space:]]+) ]]; then
            printf '%s\n' "${BASH_REMATCH[1]}"
        fi
    done | LC_ALL=C sort -u
}

_perekod_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev='' before='' want='' prefix='' i
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    ((COMP_CWORD > 1)) && before=${COMP_WORDS[COMP_CWORD - 2]}
    local program
    program=$(_perekod_cli_program "${COMP_WORDS[0]}")

    # The value of an option, given as the next word, or after '=': bash splits "--from=koi"
    # into "--from" "=" "koi" where '=' breaks words, and keeps it whole where it does not.
    local option=$prev
    if [[ $cur == = ]]; then
        cur=''
    elif [[ $prev == = ]]; then
        option=$before
    elif [[ $cur == --*=* ]]; then
        option=${cur%%=*}
        prefix=${option}=
        cur=${cur#*=}
    fi
    case $option in
        -f | --from) want='from' ;;
        -t | --to) want='to' ;;
        -o | --output) want='file' ;;
        *) [[ $cur == -* ]] && want='option' ;;
    esac
    for ((i = 1; i < COMP_CWORD; ++i)); do
        [[ ${COMP_WORDS[i]} == -- ]] && want='file' # after "--" every word is a file
    done

    COMPREPLY=()
    case $want in
        from | to)
            mapfile -t COMPREPLY < <(compgen -P "$prefix" -W "$(_perekod_cli_names "$program" "$want")" -- "$cur")
            ;;
        option)
            mapfile -t COMPREPLY < <(compgen -W "$(_perekod_cli_options "$program")" -- "$cur")
            ;;
        *)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -P "$prefix" -f -- "$cur")
            ;;
    esac
}

complete -F _perekod_cli perekod-cli
