#!/usr/bin/env bash
# The bash completion of perekod-cli, called as bash calls it: COMP_WORDS and COMP_CWORD
# prepared, then the function registered for perekod-cli.  The expected names and options
# come from the program's own --help and --list.
# Usage: completion_test.sh PEREKOD-CLI COMPLETION-FILE
set -euo pipefail
cli=$(realpath "$1")
# shellcheck source=/dev/null
source "$2"

failed=0
fail() { echo "FAIL: $*"; failed=1; }

function=$(complete -p perekod-cli 2>/dev/null | grep -oE -- '-F [^ ]+' | cut -c4-) ||
    { echo "FAIL: the file registers no completion function for perekod-cli"; exit 1; }

# complete WORD...: the completions of the last word, one a line, sorted.
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]:-}"
    ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

# check WHAT EXPECTED WORD...: the completions must be exactly EXPECTED (lines).
check() {
    local what=$1 expected=$2 got
    shift 2
    got=$(complete_words "$@")
    [[ $got == "$expected" ]] || fail "$what: expected [${expected//$'\n'/ }], got [${got//$'\n'/ }]"
}

lines() { printf '%s\n' "$@" | LC_ALL=C sort -u; }

sources=$("$cli" --list | sed 's/ -> .*//' | LC_ALL=C sort -u)
targets=$("$cli" --list | sed 's/.* -> //' | LC_ALL=C sort -u)
options=$("$cli" --help | grep -E '^[[:space:]]+-' | grep -oE -- '--?[[:alnum:]][[:alnum:]-]*' |
    LC_ALL=C sort -u)
long_options=$(grep -- '^--' <<<"$options")
[[ $sources == *koi8-r* && $targets == *latin* ]] || fail "unexpected --list: $sources / $targets"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
touch -- 'a b.txt' abc.koi -dash
mkdir adir

# What the word is             expected                        the command line
check "source names after -f"  "$sources"                      "$cli" -f ''
check "target names after -t"  "$targets"                      "$cli" -t ''
check "names by prefix"        "windows-1251"                  "$cli" -o out -t w
check "--from=, split at ="    "$sources"                      "$cli" --from = ''
check "--from=k, split at ="   "koi8-r"                        "$cli" --from = k
check "--to=l, one word"       "--to=latin"                    "$cli" --to=l
check "--from VALUE"           "cp866"                         "$cli" --from c
check "an unknown name"        ""                              "$cli" -f x
check "options after -"        "$options"                      "$cli" -
check "long options after --v" "--version"                     "$cli" -f koi8-r --v
check "options after --"       "$long_options"                 "$cli" --
check "files as inputs"        "$(lines 'a b.txt' abc.koi adir)" "$cli" -f koi -t win a
check "a file after -o"        "$(lines 'a b.txt' abc.koi adir)" "$cli" -o a
check "--output=a, one word"   "$(lines '--output=a b.txt' --output=abc.koi --output=adir)" \
                                                               "$cli" --output=a
check "no such file"           ""                              "$cli" zz
check "files after --"         "-dash"                         "$cli" -f koi -t win -- -d
check "a file after -- -f"     "$(lines 'a b.txt' abc.koi adir)" "$cli" -- -f a

# As installed: typed as "perekod-cli", the program is the one on the PATH; with none there,
# no names and no error.  The PATH holds only what the completion and the check run.
mkdir bin
ln -s "$(type -P sort)" bin/sort
PATH="$scratch/bin" check "no perekod-cli at all"  ""           perekod-cli -f ''
ln -s "$cli" bin/perekod-cli
PATH="$scratch/bin" check "perekod-cli from the PATH" "$sources" perekod-cli -f ''

exit $failed
