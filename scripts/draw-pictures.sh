#!/bin/bash
# Draws the pictures of the UI resource and the desktop icon into Resources/ with ImageMagick:
#   backdrop.png        510 × 290  main window backdrop (controls stand on it at fixed places)
#   connected.png        16 × 16   connection indicator, lit
#   not_connected.png    16 × 16   connection indicator, off
#   check_mark.png       10 × 10   mark drawn into a checked button's bitmap
#   kettro-manager.png  256 × 256  desktop icon
# The PNGs are committed; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")/../Resources"

bold=DejaVu-Sans-Bold
book=DejaVu-Sans
orange='#ff7d1f'
silver='#e6e9ee'
grey='#8d939c'
groove_dark='#0a0b0d'
groove_light='#3b4047'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- backdrop -------------------------------------------------------------------------------
# Panel: charcoal gradient with a fine brushed grain.
convert -size 510x290 gradient:'#2c3036'-'#111215' "$work/base.png"
convert -size 510x290 xc:gray50 -seed 7 +noise Uniform -colorspace gray \
    -motion-blur 0x18+0 -level 35%,65% "$work/grain.png"
convert "$work/base.png" \( "$work/grain.png" -alpha set -channel A -evaluate set 7% +channel \) \
    -compose overlay -composite "$work/panel.png"

# Header band with a lighter top and an orange rule underneath.
convert -size 510x84 gradient:'#3a3e45'-'#1c1e22' \
    \( "$work/grain.png" -crop 510x84+0+0 +repage -alpha set -channel A -evaluate set 10% +channel \) \
    -compose overlay -composite "$work/header.png"
convert -size 3x510 gradient: -rotate 90 -function Polynomial -4,4,0 \
    \( -size 510x3 xc:"$orange" \) +swap -alpha off -compose CopyOpacity -composite \
    "$work/rule.png"

# Logo: a drum head seen from above, with tension lugs and a lit playing zone.
convert -size 72x72 xc:none \
    -fill '#0e0f11' -stroke '#6d737b' -strokewidth 2 -draw 'circle 36,36 36,6' \
    -stroke none -fill '#a9afb7' \
    -draw 'circle 36,9 36,11.5' -draw 'circle 36,63 36,65.5' \
    -draw 'circle 9,36 11.5,36' -draw 'circle 63,36 65.5,36' \
    -draw 'circle 16.9,16.9 18.7,18.7' -draw 'circle 55.1,55.1 56.9,56.9' \
    -draw 'circle 16.9,55.1 18.7,56.9' -draw 'circle 55.1,16.9 56.9,18.7' \
    \( -size 44x44 radial-gradient:'#454a52'-'#17191c' \
       \( -size 44x44 xc:black -fill white -draw 'circle 22,22 22,1' \) \
       -alpha off -compose CopyOpacity -composite \) -geometry +14+14 -compose over -composite \
    -fill none -stroke "$orange" -strokewidth 3 -draw 'circle 36,36 36,22' \
    -stroke none -fill "$orange" -draw 'circle 36,36 36,31' \
    -fill none -stroke '#ffffff40' -strokewidth 2 -draw 'arc 17,17 55,55 200,250' \
    "$work/logo.png"
convert "$work/logo.png" -background black -shadow 70x3+0+2 "$work/logo-shadow.png"

# The pad grid of the module, two rows of four, one pad lit.
pads=()
for row in 0 1; do
    for col in 0 1 2 3; do
        x=$((col * 24)); y=$((row * 24))
        pads+=(-draw "roundrectangle $x,$y $((x + 18)),$((y + 18)) 4,4")
    done
done
convert -size 92x44 xc:none -fill '#25282d' -stroke '#4a4f57' -strokewidth 1 "${pads[@]}" \
    -fill '#ff8a30' -stroke '#ffc08a' -draw 'roundrectangle 24,0 42,18 4,4' \
    -fill '#7a3c12' -stroke '#9b5a2c' -draw 'roundrectangle 48,24 66,42 4,4' \
    "$work/pads.png"
convert -size 40x40 xc:none -fill "$orange" -draw 'circle 20,20 20,9' -blur 0x6 "$work/glow.png"

# MIDI socket: five pins and a key.
convert -size 44x44 xc:none \
    -fill '#0c0d0f' -stroke '#6d737b' -strokewidth 2 -draw 'circle 22,22 22,3' \
    -fill '#1d2024' -stroke '#2f3338' -strokewidth 1 -draw 'circle 22,22 22,8' \
    -stroke none -fill '#b9bec5' \
    -draw 'circle 22,33 22,35' -draw 'circle 11,22 11,24' -draw 'circle 33,22 33,24' \
    -draw 'circle 14.2,29.8 14.2,31.8' -draw 'circle 29.8,29.8 29.8,31.8' \
    -fill '#0c0d0f' -draw 'rectangle 20,3 24,8' \
    "$work/socket.png"

# A panel screw with a slot.
convert -size 12x12 xc:none -fill '#4d5259' -stroke '#1a1c1f' -draw 'circle 6,6 6,1' \
    -stroke '#1a1c1f' -strokewidth 1.4 -draw 'line 3,8.5 9,3.5' \
    -fill none -stroke '#ffffff30' -strokewidth 1 -draw 'arc 2,2 10,10 190,260' "$work/screw.png"

# Drawing steps collected in an array, so every argument keeps its spaces.
ops=()
well() { # x0 y0 x1 y1: black glass behind a status text, the gauge or the indicator
    ops+=(-fill black -stroke '#454a52' -strokewidth 1 -draw "roundrectangle $1,$2 $3,$4 6,6"
        -stroke "#00000080" -draw "line $(($1 + 6)),$(($4 + 1)) $(($3 - 6)),$(($4 + 1))"
        -stroke none)
}
label() { # centre-x top text: a section caption with an orange tick under it
    ops+=(-gravity North -font "$bold" -pointsize 8.5 -kerning 2.2 -fill '#c7ccd3'
        -annotate "+$(($1 - 255))+$2" "$3" -gravity NorthWest
        -stroke "$orange" -strokewidth 1
        -draw "line $(($1 - 14)),$(($2 + 15)) $(($1 + 14)),$(($2 + 15))" -stroke none)
}
groove() { # x y0 y1: a pressed line between sections
    ops+=(-strokewidth 1 -stroke "$groove_dark" -draw "line $1,$2 $1,$3"
        -stroke "$groove_light" -draw "line $(($1 + 1)),$2 $(($1 + 1)),$3" -stroke none)
}
screw() { # x y
    ops+=("$work/screw.png" -geometry "+$1+$2" -composite)
}

label 76 95 MIDI
label 233 95 'KIT BANKS'
label 413 95 'SOUND BANKS'
groove 160 98 186
groove 323 98 180
well 26 205 155 229
well 157 189 499 228
screw 4 92
screw 494 92
screw 4 274
screw 494 274

convert "$work/panel.png" \
    "$work/header.png" -geometry +0+0 -composite \
    -stroke '#0a0b0d' -draw 'line 0,84 510,84' -stroke '#43484f' -draw 'line 0,86 510,86' \
    -stroke none "$work/rule.png" -geometry +0+83 -composite \
    "$work/logo-shadow.png" -geometry +4+3 -composite \
    "$work/logo.png" -geometry +10+6 -composite \
    -font "$bold" -pointsize 31 -kerning 5 \
    -fill '#00000090' -annotate +94+51 'KETTRO' \
    -fill "$silver" -annotate +92+49 'KETTRO' \
    -font "$book" -pointsize 10.5 -kerning 9.6 -fill "$orange" -annotate +94+68 'MANAGER' \
    -font "$book" -pointsize 7.5 -kerning 1.6 -fill "$grey" \
    -gravity NorthEast -annotate +21+10 'DRUM MODULE LIBRARIAN' -gravity NorthWest \
    "$work/glow.png" -geometry +401+15 -composite \
    "$work/pads.png" -geometry +397+26 -composite \
    "$work/socket.png" -geometry +54+118 -composite \
    "${ops[@]}" \
    -font "$bold" -pointsize 7 -kerning 3.5 -fill '#5d636b' \
    -gravity SouthEast -annotate +22+10 'VELMAR' -gravity NorthWest \
    -strip PNG24:backdrop.png

# --- connection indicators: LEDs drawn at 4× and scaled down -----------------------------------
led() { # out bright dark rim
    convert -size 64x64 xc:none \
        -fill "$4" -draw 'circle 32,32 32,3' \
        \( -size 48x48 radial-gradient:"$2"-"$3" \
           \( -size 48x48 xc:black -fill white -draw 'circle 24,24 24,1' \) \
           -alpha off -compose CopyOpacity -composite \) -geometry +8+8 -compose over -composite \
        -fill '#ffffffa0' -draw 'ellipse 26,22 9,6 0,360' \
        -filter Lanczos -resize 16x16 -strip PNG32:"$1"
}
led connected.png '#b6ff9e' '#1f8a12' '#0b2a07'
led not_connected.png '#ff8a7a' '#8a1010' '#2a0707'

# --- check mark ----------------------------------------------------------------------------
convert -size 40x40 xc:'#1f8a12' -fill none -stroke white -strokewidth 6 \
    -draw 'polyline 9,21 17,29 31,11' -filter Lanczos -resize 10x10 -strip PNG32:check_mark.png

# --- desktop icon --------------------------------------------------------------------------
convert -size 256x256 xc:none \
    -fill '#1c1e22' -stroke '#5d636b' -strokewidth 4 -draw 'roundrectangle 8,8 248,248 44,44' \
    \( "$work/logo.png" -resize 200x200 \) -geometry +28+28 -compose over -composite \
    -strip PNG32:kettro-manager.png
