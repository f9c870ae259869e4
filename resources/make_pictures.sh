#!/bin/sh
# Draws the program's pictures with ImageMagick: the 32x32 16-colour icon and the about
# box's 47x58 picture.  Two pages with lines of "text", the right one in another colour,
# and an arrow between them: one text, recoded.
set -eu
cd "$(dirname "$0")"
convert -size 32x32 xc:none \
    -fill white -stroke black -draw "polygon 1,3 12,3 15,6 15,29 1,29" \
    -stroke navy -draw "line 3,9 12,9" -draw "line 3,13 11,13" -draw "line 3,17 12,17" \
    -draw "line 3,21 10,21" -draw "line 3,25 12,25" \
    -fill white -stroke black -draw "polygon 17,3 28,3 31,6 31,29 17,29" \
    -stroke maroon -draw "line 19,9 28,9" -draw "line 19,13 27,13" -draw "line 19,17 28,17" \
    -draw "line 19,21 26,21" -draw "line 19,25 28,25" \
    -stroke none -fill lime -draw "polygon 11,14 18,14 18,11 23,16 18,21 18,18 11,18" \
    -stroke black -fill none -draw "polygon 11,14 18,14 18,11 23,16 18,21 18,18 11,18" \
    -colors 16 PNG8:icon.png
convert -size 47x58 gradient:'#fff8d0-#d0e0ff' \
    -fill white -stroke black -draw "polygon 3,4 18,4 22,8 22,44 3,44" \
    -stroke navy -draw "line 6,12 19,12" -draw "line 6,17 17,17" -draw "line 6,22 19,22" \
    -draw "line 6,27 15,27" -draw "line 6,32 19,32" -draw "line 6,37 16,37" \
    -fill white -stroke black -draw "polygon 25,14 40,14 44,18 44,54 25,54" \
    -stroke maroon -draw "line 28,22 41,22" -draw "line 28,27 39,27" -draw "line 28,32 41,32" \
    -draw "line 28,37 37,37" -draw "line 28,42 41,42" -draw "line 28,47 38,47" \
    -stroke darkgreen -fill limegreen \
    -draw "polygon 14,46 14,50 26,50 26,54 33,48 26,42 26,46" \
    -type TrueColor PNG24:about.png
