#!/usr/bin/env bash
# The manual pages render without a warning, and perekod-cli(1) names every option that
# `perekod-cli --help` prints in its OPTIONS, every code page name and alias in its CODE PAGES
# and every direction of --list in its DIRECTIONS.
# Usage: man_pages_test.sh PEREKOD-CLI PEREKOD-CLI.1 [OTHER.1...]
set -euo pipefail
cli=$1 cli_page=$2
shift 2
command -v man >/dev/null || { echo "SKIP: man (man-db) is not installed"; exit 77; }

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
# terms HEADING: the least indented lines of a section, the terms of its list and its
# paragraphs, without the descriptions under the terms.
terms() {
    section "$1" | awk '/[^[:space:]]/ {
        match($0, /^ */); lines[++n] = $0; indent[n] = RLENGTH
        if (least == "" || RLENGTH < least) least = RLENGTH
    } END { for (i = 1; i <= n; ++i) if (indent[i] == least) print lines[i] }'
}
# in_terms HEADING WORD: WORD is a term of the section, not only a part of a longer name
# ("koi" is not found in "koi8-r").
in_terms() {
    local pattern
    # shellcheck disable=SC2001 # a regular expression from a literal word
    pattern=$(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$2")
    terms "$1" | grep -qE -- "(^|[^[:alnum:]-])$pattern([^[:alnum:]-]|$)"
}

help=$("$cli" --help)
options=$(grep -E '^[[:space:]]+-' <<<"$help" | grep -oE -- '--?[[:alnum:]][[:alnum:]-]*' | sort -u)
[[ -n $options ]] || fail "no option found in --help (indented lines starting with '-')"
for option in $options; do
    in_terms OPTIONS "$option" || fail "option $option of --help is missing from OPTIONS of $cli_page"
done

# "The code page names are:" then one line a page: "  koi8-r (also koi8r, koi)".
names=$(sed -n '/code page names are:/,/^$/p' <<<"$help" | tail -n +2 |
    sed -E 's/, as a target only//; s/\(also//; s/[(),]/ /g')
[[ -n ${names//[[:space:]]/} ]] || fail "no code page names found in --help after 'code page names are:'"
for name in $names; do
    in_terms "CODE PAGES" "$name" ||
        fail "code page name $name of --help is missing from CODE PAGES of $cli_page"
done

while IFS= read -r direction; do
    [[ -z $direction ]] && continue
    section DIRECTIONS | grep -qF -- "$direction" ||
        fail "direction '$direction' of --list is missing from DIRECTIONS of $cli_page"
done < <("$cli" --list)

exit $failed
