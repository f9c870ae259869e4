#!/bin/sh
# Draws the program's pictures with ImageMagick: the icon and the about box's 47x58 picture.
# The icon shows two pages with lines of "text", the right one in another colour, and an arrow
# between them: one text, recoded.  It is drawn once, below, on a 32x32 grid, and comes out as
#   icon.png               32x32, 16 colours: the window icon and the hicolor 32x32 icon;
#   icon-NxN.png           the same drawing scaled for the larger hicolor sizes;
#   icon.svg               the same drawing as scalable vector graphics.
# No file carries a date, so drawing again changes nothing.
set -eu
cd "$(dirname "$0")"

# One shape a line: kind, fill, stroke, points (ImageMagick's grid: pixel centres on whole
# numbers).
ICON_SHAPES='polygon white black 1,3 12,3 15,6 15,29 1,29
line none navy 3,9 12,9
line none navy 3,13 11,13
line none navy 3,17 12,17
line none navy 3,21 10,21
line none navy 3,25 12,25
polygon white black 17,3 28,3 31,6 31,29 17,29
line none maroon 19,9 28,9
line none maroon 19,13 27,13
line none maroon 19,17 28,17
line none maroon 19,21 26,21
line none maroon 19,25 28,25
polygon lime none 11,14 18,14 18,11 23,16 18,21 18,18 11,18
polygon none black 11,14 18,14 18,11 23,16 18,21 18,18 11,18'

NO_DATES='png:exclude-chunks=date,time'

# draw_icon SIZE OUTPUT [OPTIONS...]: the icon at SIZE x SIZE pixels (a multiple of 32).
draw_icon() {
    size=$1 out=$2
    shift 2
    scale=$((size / 32))
    # Pixel i of the grid becomes pixels scale*i ... scale*i+scale-1, centred between them.
    half=$(awk "BEGIN { print ($scale - 1) / 2 }")
    extra="$*"
    set -- -size "${size}x${size}" xc:none -affine "$scale,0,0,$scale,$half,$half"
    while read -r kind fill stroke points; do
        set -- "$@" -fill "$fill" -stroke "$stroke" -draw "$kind $points"
    done <<EOF
$ICON_SHAPES
EOF
    # shellcheck disable=SC2086 # the extra options are words
    convert "$@" $extra -define "$NO_DATES" "$out"
}

draw_icon 32 PNG8:icon.png -colors 16
for size in 64 128 256; do
    draw_icon "$size" "PNG32:icon-${size}x${size}.png"
done

# The vector drawing: SVG puts pixel centres on halves, hence the shift by 0.5.
{
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">'
    echo "$ICON_SHAPES" | awk '{
        points = ""
        for (i = 4; i <= NF; ++i) {
            split($i, xy, ",")
            points = points (i > 4 ? " " : "") (xy[1] + 0.5) "," (xy[2] + 0.5)
        }
        if ($1 == "line") {
            split(points, p, "[ ,]")
            printf "  <line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"%s\"/>\n",
                   p[1], p[2], p[3], p[4], $3
        } else {
            printf "  <polygon points=\"%s\" fill=\"%s\" stroke=\"%s\"/>\n", points, $2, $3
        }
    }'
    echo '</svg>'
} >icon.svg

convert -size 47x58 gradient:'#fff8d0-#d0e0ff' \
    -fill white -stroke black -draw "polygon 3,4 18,4 22,8 22,44 3,44" \
    -stroke navy -draw "line 6,12 19,12" -draw "line 6,17 17,17" -draw "line 6,22 19,22" \
    -draw "line 6,27 15,27" -draw "line 6,32 19,32" -draw "line 6,37 16,37" \
    -fill white -stroke black -draw "polygon 25,14 40,14 44,18 44,54 25,54" \
    -stroke maroon -draw "line 28,22 41,22" -draw "line 28,27 39,27" -draw "line 28,32 41,32" \
    -draw "line 28,37 37,37" -draw "line 28,42 41,42" -draw "line 28,47 38,47" \
    -stroke darkgreen -fill limegreen \
    -draw "polygon 14,46 14,50 26,50 26,54 33,48 26,42 26,46" \
    -type TrueColor -define "$NO_DATES" PNG24:about.png
