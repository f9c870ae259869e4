#!/usr/bin/env bash
# `cmake --install` into a scratch root puts exactly the expected files under /usr, and what
# they hold works there: the desktop entry validates and finds its icon in every size, the
# icons are the size their folder says, the bash completion loads the way bash-completion
# loads it, the installed perekod-cli runs and says the version of debian/changelog.
# Usage: install_test.sh SOURCE-DIR BUILD-DIR GUI(ON|OFF)
set -euo pipefail
source_dir=$1 build=$2 gui=$3

failed=0
fail() { echo "FAIL: $*"; failed=1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null

expected=(
    usr/bin/perekod-cli
    usr/share/bash-completion/completions/perekod-cli
    usr/share/man/man1/perekod-cli.1
)
icon_sizes=(32 64 128 256)
if [[ $gui == ON ]]; then
    expected+=(usr/bin/perekod usr/share/applications/perekod.desktop
               usr/share/icons/hicolor/scalable/apps/perekod.svg usr/share/man/man1/perekod.1)
    for size in "${icon_sizes[@]}"; do
        expected+=("usr/share/icons/hicolor/${size}x$size/apps/perekod.png")
    done
fi
want=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
got=$(cd "$root" && find . -type f -printf '%P\n' | LC_ALL=C sort)
[[ $got == "$want" ]] || fail "installed files differ from the expected ones:
$(diff <(echo "$want") <(echo "$got") || true)"

# The version, as dpkg reads the changelog (the build reads it with a regular expression).
if command -v dpkg-parsechangelog >/dev/null; then
    version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
    [[ $("$root/usr/bin/perekod-cli" --version) == "perekod-cli $version" ]] ||
        fail "perekod-cli --version says '$("$root/usr/bin/perekod-cli" --version)', debian/changelog $version"
else
    [[ $("$root/usr/bin/perekod-cli" --version) == "perekod-cli "* ]] ||
        fail "the installed perekod-cli --version does not answer"
    echo "dpkg-parsechangelog is not installed (dpkg-dev): the version is not compared"
fi
for program in usr/bin/perekod-cli usr/bin/perekod; do
    [[ -e $root/$program && ! -x $root/$program ]] && fail "$program is not executable"
done

if [[ $gui == ON ]]; then
    entry=$root/usr/share/applications/perekod.desktop
    if command -v desktop-file-validate >/dev/null; then
        report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
        [[ -z $report ]] || fail "desktop-file-validate has hints: $report"
    else
        echo "desktop-file-validate is not installed (desktop-file-utils): the entry is not validated"
    fi
    icon=$(sed -n 's/^Icon=//p' "$entry")
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [[ -x $root/usr/bin/$exec_name ]] || fail "the entry's Exec=$exec_name is not installed"
    for size in "${icon_sizes[@]}"; do
        png=$root/usr/share/icons/hicolor/${size}x$size/apps/$icon.png
        [[ -f $png ]] || { fail "no ${size}x$size icon named $icon"; continue; }
        # The PNG header: signature, IHDR length and type, then width and height (big-endian).
        read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
            awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
        [[ "$width x $height" == "$size x $size" ]] ||
            fail "the ${size}x$size icon is $width x $height"
    done
    svg=$root/usr/share/icons/hicolor/scalable/apps/$icon.svg
    [[ -f $svg ]] && ! grep -q '<svg ' "$svg" && fail "$svg is no SVG"
fi

# bash-completion finds a command's completion in XDG_DATA_DIRS and loads it on first use.
loader=/usr/share/bash-completion/bash_completion
if [[ -r $loader ]]; then
    registered=$(XDG_DATA_DIRS=$root/usr/share bash --norc --noprofile -c \
        "source $loader; _completion_loader perekod-cli; complete -p perekod-cli" 2>&1) || true
    [[ $registered == *"-F _perekod_cli perekod-cli"* ]] ||
        fail "bash-completion does not load the installed completion: $registered"
else
    echo "bash-completion is not installed: its loader is not tried"
fi

exit $failed
