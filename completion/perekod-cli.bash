# bash completion for perekod-cli: its options, the code page names after -f and -t, the values
# of an option whose help lists them (--line-ends=), file names everywhere else.  Everything is
# asked of the program itself (--help, --list) at every completion, so it never goes stale; the
# parsing is bash alone, since the PATH may hold little else.

# The program being completed: the command as typed when it runs, else the one on the PATH.
_perekod_cli_program() {
    if [[ -n $1 && -x $1 && ! -d $1 ]] || type -P -- "$1" >/dev/null 2>&1; then
        printf '%s\n' "$1"
    else
        printf '%s\n' perekod-cli
    fi
}

# The values an option's description lists, as in "keep (default), lf, crlf or cr: ...;
# desktop: ...": in each clause, the words before its colon, where they are nothing but a list.
_perekod_cli_values() {
    local clause head word list='^[a-z0-9][a-z0-9_-]*(,? [a-z0-9][a-z0-9_-]*)*$'
    local IFS=';'
    for clause in $1; do
        [[ $clause == *:* ]] || continue
        head=${clause%%:*}
        head=${head//' (default)'/}
        head=${head//' or '/ }
        head=${head#"${head%%[! ]*}"}
        head=${head%"${head##*[! ]}"}
        [[ $head =~ $list ]] || continue
        IFS=' ,'
        for word in $head; do
            [[ -n $word ]] && printf '%s ' "$word"
        done
        IFS=';'
    done
}

# Reads the option lines of --help ("  -f, --from FROM   the code page of the input", the
# description perhaps wrapped onto further lines) into the caller's variables:
#   words         what a word starting with a dash completes to ("--replace" and "--replace="
#                 for "--replace[=TEXT]", "--line-ends=" for "--line-ends=MODE")
#   takes[NAME]   "next" where the value may be the next word, "joined" where it must follow '='
#   values[NAME]  "from", "to", "file", "none" or the list of values, for an option with a value
#   extra[NAME]   for a code-page option, the words its description adds to the code pages
#                 ("auto" of "the code page of the input; auto: detect it for each input")
# Only a column made of options alone counts, so prose in the descriptions ("A-Ya", "UTF-8")
# gives no option.
_perekod_cli_read_help() {
    local name='(-[[:alnum:]?]|--[[:alnum:]][[:alnum:]-]*)'
    local argument='( [A-Z][A-Z_]*|=[A-Z][A-Z_]*|\[=[A-Z][A-Z_]*\])?'
    local column_line='^ +(-[^ ]([^ ]| [^ ])*)( {2,}(.*))?$'
    local option_column="^$name$argument(, $name$argument)*\$"
    local line column='' description='' forms=()

    _perekod_cli_take() { # the option line read so far
        [[ -n $column ]] || return 0
        local item option form placeholder='' kind='none' how='' more=''
        for item in "${forms[@]}"; do
            [[ $item == *[' =[']* ]] || continue
            placeholder=${item#*[' =']}
            placeholder=${placeholder%]}
            if [[ $item == *'[='* ]]; then how=joined; else how=next; fi
        done
        if [[ -n $how ]]; then
            case $placeholder in
                FROM | TO)
                    kind=${placeholder,,}
                    more=$(_perekod_cli_values "$description")
                    ;;
                OUTPUT | INPUT | FILE | *_FILE | DIR*) kind='file' ;;
                *)
                    kind=$(_perekod_cli_values "$description")
                    [[ -n $kind ]] || kind=none
                    ;;
            esac
        fi
        for item in "${forms[@]}"; do
            option=${item%%[' =[']*}
            form=${item#"$option"}
            case $form in
                '' | ' '*) words+=("$option") ;;
                '='*) words+=("$option=") ;;
                '[='*) words+=("$option" "$option=") ;;
            esac
            if [[ -n $how ]]; then
                takes[$option]=$how
                values[$option]=$kind
                extra[$option]=$more
            fi
        done
        column='' description='' forms=()
    }

    while IFS= read -r line; do
        if [[ $line =~ $column_line && ${BASH_REMATCH[1]} =~ $option_column ]]; then
            _perekod_cli_take
            [[ $line =~ $column_line ]]
            column=${BASH_REMATCH[1]}
            description=${BASH_REMATCH[4]}
            local rest=$column
            while [[ $rest == *', '* ]]; do
                forms+=("${rest%%, *}")
                rest=${rest#*, }
            done
            forms+=("$rest")
        elif [[ -n $column && $line == ' '*[![:space:]]* ]]; then
            line=${line#"${line%%[! ]*}"}
            description+=" $line"
        else
            _perekod_cli_take
        fi
    done < <("$1" --help 2>/dev/null)
    _perekod_cli_take
    unset -f _perekod_cli_take
}

# The code page names of --list (each line a code page, its canonical name and aliases, then
# perhaps a tab and a description) that
# may stand after -f (SIDE from) or -t (SIDE to): --help marks a page "as a target only" or
# "as a source only".
_perekod_cli_names() {
    local line names not_here
    [[ $2 == from ]] && not_here=target || not_here=source
    local -A excluded=()
    while IFS= read -r line; do
        [[ $line =~ ^\ +([^\ ,]+)(\ \(.*\))?,\ (as\ )?a\ $not_here\ only:?$ ]] &&
            excluded[${BASH_REMATCH[1]}]=1
    done < <("$1" --help 2>/dev/null)
    # A line may end in a tab and what the name stands for (the schemes' standards).
    "$1" --list 2>/dev/null | while IFS= read -r line; do
        read -r -a names <<<"${line%%$'\t'*}"
        ((${#names[@]} > 0)) && [[ -z ${excluded[${names[0]}]:-} ]] && printf '%s\n' "${names[@]}"
    done
}

_perekod_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev='' before='' want='' prefix='' i
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    ((COMP_CWORD > 1)) && before=${COMP_WORDS[COMP_CWORD - 2]}
    local program
    program=$(_perekod_cli_program "${COMP_WORDS[0]}")
    local words=()
    local -A takes=() values=() extra=()
    _perekod_cli_read_help "$program"

    # The value of an option, given as the next word, or after '=': bash splits "--from=koi"
    # into "--from" "=" "koi" where '=' breaks words, and keeps it whole where it does not; a
    # short option takes its value in the same word too ("-fkoi").
    local option='' joined=0
    if [[ $cur == = ]]; then
        option=$prev joined=1 cur=''
    elif [[ $prev == = ]]; then
        option=$before joined=1
    elif [[ $cur == --*=* ]]; then
        option=${cur%%=*} joined=1
        prefix=${option}=
        cur=${cur#*=}
    elif [[ $cur == -[!-]?* && -n ${takes[${cur:0:2}]:-} ]]; then
        option=${cur:0:2} joined=1
        prefix=$option
        cur=${cur:2}
    elif [[ ${takes[$prev]:-} == next ]]; then
        option=$prev
    fi
    if [[ -n $option ]]; then
        want=${values[$option]:-none}
        ((joined)) || [[ ${takes[$option]:-} == next ]] || want=''
    fi
    [[ -z $want && $cur == -* ]] && want='option'
    for ((i = 1; i < COMP_CWORD; ++i)); do
        [[ ${COMP_WORDS[i]} == -- ]] && want='file' # after "--" every word is a file
    done

    COMPREPLY=()
    case $want in
        from | to)
            mapfile -t COMPREPLY < <(compgen -P "$prefix" -W "$(_perekod_cli_names "$program" "$want") ${extra[$option]:-}" -- "$cur")
            ;;
        option)
            mapfile -t COMPREPLY < <(compgen -W "${words[*]}" -- "$cur")
            [[ ${COMPREPLY[*]} == *= ]] && compopt -o nospace 2>/dev/null
            ;;
        none) ;;
        '' | file)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -P "$prefix" -f -- "$cur")
            ;;
        *)
            mapfile -t COMPREPLY < <(compgen -P "$prefix" -W "$want" -- "$cur")
            ;;
    esac
    return 0
}

complete -F _perekod_cli perekod-cli
