#!/usr/bin/env bash
# The manual pages render without a warning, and perekod-cli(1) names every option that
# `perekod-cli --help` prints, with its argument, in its OPTIONS, every code page name and
# alias of --list in its CODE PAGES, and says of each code page that --help lists as a target
# only (or a source only) that it is one.
# Usage: man_pages_test.sh PEREKOD-CLI PEREKOD-CLI.1 [OTHER.1...]
set -euo pipefail
cli=$1 cli_page=$2
shift 2
command -v man >/dev/null || { echo "SKIP: man (man-db) is not installed"; exit 77; }
# shellcheck source-path=SCRIPTDIR source=cli_help.sh
source "$(dirname "$0")/cli_help.sh"

failed=0
fail() { echo "FAIL: $*"; failed=1; }

for page in "$cli_page" "$@"; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "$page: man exits with $?"
    [[ -z $warnings ]] || fail "$page: man --warnings says: $warnings"
done

# The page as text: no hyphenation, no justification, one long line a paragraph.
text=$(MANWIDTH=1000 LC_ALL=C.UTF-8 man --nh --nj -l "$cli_page" 2>/dev/null)
# section HEADING: the text of one section, up to the next heading.
section() {
    awk -v heading="$1" '/^[^[:space:]]/ { inside = ($0 == heading); next } inside' <<<"$text"
}
# entries HEADING: the list of a section, one entry a line: the term, a tab, its description
# (the lines indented deeper than the term, joined).  Paragraphs come out as terms too.
entries() {
    section "$1" | awk '/[^[:space:]]/ {
        match($0, /^ */); lines[++n] = $0; indent[n] = RLENGTH
        if (least == "" || RLENGTH < least) least = RLENGTH
    } END {
        for (i = 1; i <= n; ++i) {
            if (indent[i] == least) { if (entry != "") print entry; entry = substr(lines[i], least + 1) "\t" }
            else { line = lines[i]; sub(/^ */, "", line); entry = entry " " line }
        }
        if (entry != "") print entry
    }'
}
terms() { entries "$1" | cut -f1; }
# word PATTERN-TEXT: an extended regular expression for the literal text as a whole word of a
# term, not only a part of a longer name ("koi" is not found in "koi8-r").
word() {
    local pattern
    # shellcheck disable=SC2001 # a regular expression from a literal text
    pattern=$(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$1")
    printf '%s\n' "(^|[^[:alnum:]-])$pattern([^[:alnum:]-]|\$)"
}

help=$("$cli" --help)
options=$(help_options <<<"$help")
[[ -n $options ]] || fail "no option line found in --help"
option_terms=$(terms OPTIONS)
while IFS= read -r form; do
    [[ -n $form ]] || continue
    # "--from FROM" may be written "--from=FROM" as well and the other way round;
    # "--replace[=TEXT]" only so.
    name=${form%%[ =[]*} argument=${form#"$name"}
    case $argument in
        '') forms=("$name") ;;
        '[='*) forms=("$name$argument") ;;
        *) forms=("$name ${argument:1}" "$name=${argument:1}") ;;
    esac
    found=0
    for f in "${forms[@]}"; do
        grep -qE -- "$(word "$f")" <<<"$option_terms" && found=1
    done
    ((found)) || fail "option '$form' of --help is missing from OPTIONS of $cli_page (as: ${forms[*]})"
done <<<"$options"

list=$("$cli" --list)
[[ -n ${list//[[:space:]]/} ]] || fail "--list prints nothing"
page_terms=$(terms "CODE PAGES")
for name in $list; do
    grep -qE -- "$(word "$name")" <<<"$page_terms" ||
        fail "code page name $name of --list is missing from CODE PAGES of $cli_page"
done

for side in target source; do
    for name in $(help_only "$side" <<<"$help"); do
        entries "CODE PAGES" | grep -E -- "$(word "$name").*"$'\t' | grep -qi "$side only" ||
            fail "CODE PAGES of $cli_page does not say that $name is a $side only"
    done
done

exit $failed
