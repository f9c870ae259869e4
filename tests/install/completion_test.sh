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

# shellcheck source-path=SCRIPTDIR source=cli_help.sh
source "$(dirname "$0")/cli_help.sh"
help=$("$cli" --help)
# names SIDE: every name of --list, but not those of the pages --help lists as a SIDE only.
names() {
    local only
    only=$(help_only "$1" <<<"$help")
    "$cli" --list | cut -f1 | awk -v only="$only" 'BEGIN { split(only, skip, "\n"); for (i in skip) out[skip[i]] = 1 }
        !($1 in out) { for (i = 1; i <= NF; ++i) print $i }' | LC_ALL=C sort -u
}
# The code pages after -f and after -t, and the words the description of -f adds ("...; auto:
# detect it for each input").
from_words=$(grep -E -- '^ +-f, --from ' <<<"$help" | sed -nE 's/.*; ([a-z]+): .*/\1/p')
sources=$( (names target; [[ -z $from_words ]] || printf '%s\n' "$from_words") | LC_ALL=C sort -u)
targets=$(names source)
# The options as they complete: "--replace[=TEXT]" as --replace and --replace=,
# "--line-ends=MODE" as --line-ends=, "--from FROM" as --from.
options=$(help_options <<<"$help" | sed -E 's/^(-[^ =[]+)\[=.*/\1\n\1=/; s/^(-[^ =[]+)=.*/\1=/; s/ .*//' |
    LC_ALL=C sort -u)
long_options=$(grep -- '^--' <<<"$options")
# The line ends as the program names them when it refuses one.
line_ends=$("$cli" -f koi8-r -t utf-8 --line-ends=? 2>&1 </dev/null | sed -n 's/.*; they are //p' |
    sed 's/, /\n/g' | LC_ALL=C sort) || true
if ! grep -qx koi8-r <<<"$sources" || ! grep -qx auto <<<"$sources" || ! grep -qx latin <<<"$targets" || grep -qx latin <<<"$sources"; then
    fail "unexpected --list or --help: ${sources//$'\n'/ } / ${targets//$'\n'/ }"
fi
[[ $long_options == *--replace=* && $line_ends == *crlf* ]] ||
    fail "unexpected --help or line ends: $long_options / $line_ends"
# shellcheck disable=SC2001 # a prefix to every line
prefixed() { sed "s/^/$1/" <<<"$2"; }
starting() { grep -- "^$1" <<<"$2"; }

scratch=$(mktemp -d) errors=$(mktemp)
trap 'rm -rf "$scratch" "$errors"' EXIT
cd "$scratch"
touch -- 'a b.txt' abc.koi -dash
mkdir adir

# What the word is             expected                        the command line
check "source names after -f"  "$sources"                      "$cli" -f ''
check "target names after -t"  "$targets"                      "$cli" -t ''
check "names by prefix"        "$(lines win windows-1251)"     "$cli" -o out -t w
check "--from=, split at ="    "$sources"                      "$cli" --from = ''
check "--from=k, split at ="   "$(starting k "$sources")"      "$cli" --from = k
check "--to=l, one word"       "$(prefixed --to= "$(starting l "$targets")")" "$cli" --to=l
check "--from VALUE"           "$(starting c "$sources")"      "$cli" --from c
check "an unknown name"        ""                              "$cli" -f zz
check "options after -"        "$options"                      "$cli" -
check "long options after --v" "$(lines --verbose --version)" "$cli" -f koi8-r --v
check "--help, of -h, -?"      "--help"                        "$cli" --he
check "options after --"       "$long_options"                 "$cli" --
check "files as inputs"        "$(lines 'a b.txt' abc.koi adir)" "$cli" -f koi -t win a
check "a file after -o"        "$(lines 'a b.txt' abc.koi adir)" "$cli" -o a
check "--output=a, one word"   "$(lines '--output=a b.txt' --output=abc.koi --output=adir)" \
                                                               "$cli" --output=a
check "no such file"           ""                              "$cli" zz
check "files after --"         "-dash"                         "$cli" -f koi -t win -- -d
check "a file after -- -f"     "$(lines 'a b.txt' abc.koi adir)" "$cli" -- -f a
check "-f with its value"      "$(prefixed -f "$(starting koi "$sources")")" "$cli" -fkoi
check "no latin after -f"      "$(starting lat "$sources")"    "$cli" -f lat
check "--replace, --replace="  "$(lines --replace --replace=)" "$cli" --repl
check "--line-ends= whole"     "--line-ends="                  "$cli" --line
check "--line-ends=, one word" "$(prefixed --line-ends= "$line_ends")" "$cli" --line-ends=
check "--line-ends=, split"    "$line_ends"                    "$cli" --line-ends = ''
check "--line-ends VALUE"      "$(starting c "$line_ends")"    "$cli" --line-ends c
check "--replace=TEXT: no file" ""                             "$cli" --replace=a
check "after --replace, a file" "$(lines 'a b.txt' abc.koi adir)" "$cli" --replace a

# As installed: typed as "perekod-cli", the program is the one on the PATH; with none there,
# nothing is known of it: file names, and no error.  The PATH holds only what the completion
# and the check run.
mkdir bin
ln -s "$(type -P sort)" bin/sort
PATH="$scratch/bin" check "no perekod-cli at all" "$(lines -dash 'a b.txt' abc.koi adir bin)" \
    perekod-cli -f '' 2>"$errors"
[[ -s $errors ]] && fail "no perekod-cli at all: $(<"$errors")"
ln -s "$cli" bin/perekod-cli
PATH="$scratch/bin" check "perekod-cli from the PATH" "$sources" perekod-cli -f ''

exit $failed
