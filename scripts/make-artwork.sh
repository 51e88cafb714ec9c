#!/usr/bin/env bash
# Draws the program's icons and toolbar images (resources/images/*.png).
# The PNGs are committed; run this again only to change the artwork.
set -euo pipefail
cd "$(dirname "$0")/../resources/images"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Toolbar strip: twenty 16x16 images on the classic grey (192,192,192) that
# the window replaces by the button face colour.
glyph() {  # name, then the drawing options
  local name=$1
  shift
  convert -size 16x16 xc:'rgb(192,192,192)' -strokewidth 1 "$@" "$tmp/$name.png"
}
glyph 01new -fill white -stroke gray30 -draw 'polygon 3,1 10,1 13,4 13,14 3,14' -fill none -draw 'line 10,1 10,4 line 10,4 13,4'
glyph 02open -fill 'rgb(240,200,80)' -stroke 'rgb(120,90,20)' -draw 'polygon 1,4 6,4 7,6 14,6 14,14 1,14' -fill 'rgb(250,225,130)' -draw 'polygon 3,8 15,8 13,14 1,14'
glyph 03save -fill 'rgb(40,80,160)' -stroke 'rgb(20,40,90)' -draw 'rectangle 1,1 14,14' -fill white -stroke none -draw 'rectangle 4,2 11,7' -fill 'rgb(200,200,200)' -draw 'rectangle 4,10 11,14'
glyph 04undo -fill none -stroke 'rgb(30,90,170)' -strokewidth 2 -draw 'arc 3,4 14,14 180,360' -fill 'rgb(30,90,170)' -strokewidth 1 -draw 'polygon 0,9 6,9 3,5'
glyph 05redo -fill none -stroke 'rgb(30,90,170)' -strokewidth 2 -draw 'arc 1,4 12,14 180,360' -fill 'rgb(30,90,170)' -strokewidth 1 -draw 'polygon 9,9 15,9 12,5'
glyph 06cut -fill none -stroke gray20 -draw 'circle 4,12 4,14 circle 11,12 11,14 line 5,10 11,1 line 10,10 4,1'
glyph 07copy -fill white -stroke gray30 -draw 'rectangle 1,1 9,11 rectangle 6,4 14,14'
glyph 08paste -fill 'rgb(180,130,70)' -stroke 'rgb(100,70,30)' -draw 'rectangle 2,2 12,14' -fill white -stroke gray30 -draw 'rectangle 6,6 14,15' -fill gray50 -stroke none -draw 'rectangle 5,1 9,3'
glyph 09delete -fill none -stroke 'rgb(200,30,30)' -strokewidth 3 -draw 'line 3,3 12,12 line 12,3 3,12'
glyph 10send -fill white -stroke gray30 -draw 'rectangle 1,4 14,13' -fill none -draw 'polyline 1,4 7,9 14,4' -fill 'rgb(40,160,60)' -stroke 'rgb(20,100,30)' -draw 'polygon 9,0 15,3 9,6'
glyph 11stop -fill 'rgb(210,40,40)' -stroke 'rgb(120,20,20)' -draw 'polygon 5,1 10,1 14,5 14,10 10,14 5,14 1,10 1,5' -fill white -stroke none -draw 'rectangle 4,7 11,8'
glyph 12find -fill 'rgb(200,230,255)' -stroke gray20 -strokewidth 2 -draw 'circle 6,6 6,10' -draw 'line 9,9 14,14'
glyph 13replace -fill none -stroke 'rgb(30,90,170)' -strokewidth 2 -draw 'line 2,5 12,5 line 14,11 4,11' -fill 'rgb(30,90,170)' -strokewidth 1 -draw 'polygon 11,2 15,5 11,8 polygon 5,8 1,11 5,14'
glyph 14table -fill white -stroke gray30 -draw 'rectangle 1,2 14,13 line 1,6 14,6 line 1,9 14,9 line 6,2 6,13' -fill 'rgb(30,90,170)' -stroke none -draw 'rectangle 2,3 13,5'
glyph 15users -fill 'rgb(60,120,200)' -stroke 'rgb(30,60,120)' -draw 'circle 5,5 5,8 circle 11,5 11,8' -draw 'rectangle 1,10 9,14 rectangle 8,10 15,14'
glyph 16attach -fill none -stroke gray25 -strokewidth 2 -draw 'line 5,3 5,12 line 10,3 10,10 arc 5,9 10,14 0,180 arc 5,1 10,6 180,360'
glyph 17options -fill gray40 -stroke gray20 -draw 'circle 8,8 8,14' -fill 'rgb(192,192,192)' -draw 'circle 8,8 8,11'
glyph 18project -fill 'rgb(240,200,80)' -stroke 'rgb(120,90,20)' -draw 'rectangle 1,3 14,14' -fill gray40 -stroke none -draw 'circle 8,8 8,11' -fill 'rgb(240,200,80)' -draw 'circle 8,8 8,9'
glyph 19font -fill 'rgb(30,30,30)' -stroke none -font DejaVu-Sans-Bold -pointsize 13 -draw 'text 2,13 "A"' -fill 'rgb(200,30,30)' -draw 'rectangle 1,14 14,15'
glyph 20help -fill 'rgb(30,90,170)' -stroke 'rgb(20,50,110)' -draw 'circle 8,8 8,15' -fill white -stroke none -font DejaVu-Sans-Bold -pointsize 11 -draw 'text 5,12 "?"'
convert "$tmp"/[0-9][0-9]*.png +append -type TrueColor PNG24:toolbar173.png

# Window icon 134: a sealed envelope.
envelope() {  # size, out
  local s=$1 m=$(( $1 - 1 ))
  convert -size ${s}x${s} xc:none -fill rgb\(255,250,235\) -stroke rgb\(60,60,90\) -strokewidth 2 \
    -draw "rectangle 1,$((s/5)) $((m-1)),$((m-s/6))" -fill none \
    -draw "polyline 1,$((s/5)) $((s/2)),$((s*3/5)) $((m-1)),$((s/5))" \
    -fill rgb\(200,40,40\) -stroke none -draw "circle $((s/2)),$((s*3/5)) $((s/2)),$((s*3/5+s/8))" "$2"
}
envelope 32 icon134.png
envelope 16 icon134-16.png

# Tab-button icons, 32x32, normal and mouse-over: sending, receiving, filtering.
tab() {  # out, colour, extra draw
  convert -size 32x32 xc:none -fill white -stroke rgb\(60,60,90\) -strokewidth 2 \
    -draw "rectangle 2,8 29,27" -fill none -draw "polyline 2,8 16,19 29,8" \
    -fill "$2" -stroke none -draw "$3" "$1"
}
tab icon247.png 'rgb(40,140,60)'  'polygon 18,0 31,6 18,12'
tab icon249.png 'rgb(60,200,90)'  'polygon 18,0 31,6 18,12'
tab icon246.png 'rgb(30,90,170)'  'polygon 8,0 20,0 14,7'
tab icon248.png 'rgb(60,140,230)' 'polygon 8,0 20,0 14,7'
tab icon1295.png 'rgb(170,90,30)'  'polygon 16,6 31,6 25,14 25,22 22,22 22,14'
tab icon1294.png 'rgb(230,140,50)' 'polygon 16,6 31,6 25,14 25,22 22,22 22,14'
