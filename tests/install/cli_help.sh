# What perekod-cli says of itself, read the way a user reads it, for the install tests.
# Sourced; every function reads the program's output from standard input.

# help_option_columns < HELP: the option column of each option line of --help
# ("-f, --from FROM", "--replace[=TEXT]"): an indented line that starts with a dash, up to the
# two spaces before its description, and only where that column is made of options alone, so
# that prose ("A-Ya", "byte-order", "UTF-8") and wrapped descriptions count for nothing.
help_option_columns() {
    local name='(-[[:alnum:]?]|--[[:alnum:]][[:alnum:]-]*)'
    local argument='( [A-Z][A-Z_]*|=[A-Z][A-Z_]*|\[=[A-Z][A-Z_]*\])?'
    sed -nE 's/^ +(-[^ ]([^ ]| [^ ])*)( {2,}.*)?$/\1/p' |
        grep -E -- "^$name$argument(, $name$argument)*\$"
}

# help_options < HELP: each option with its argument form, one a line: "--from FROM",
# "--line-ends=MODE", "--replace[=TEXT]", "-l".
help_options() {
    help_option_columns | sed 's/, /\n/g'
}

# help_only SIDE < HELP: the code pages that --help lists "as a target only" (SIDE target) or
# "as a source only" (SIDE source).
help_only() {
    sed -nE "s/^ +([^ ,]+)( \\(.*\\))?, (as )?a $1 only:?\$/\\1/p"
}
