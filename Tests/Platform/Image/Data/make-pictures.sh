#!/bin/sh
# Makes the test pictures with ImageMagick, independently of the library, and the header that carries them into
# the test program. Run it in this folder after changing a picture; commit the pictures and Pictures.h.
set -eu

# 4 x 3: red top-left, green top-right, blue bottom-left, white bottom-right, grey elsewhere.
cat > corners.ppm <<'PPM'
P3 4 3 255
255 0 0   128 128 128   128 128 128   0 255 0
128 128 128   128 128 128   128 128 128   128 128 128
0 0 255   128 128 128   128 128 128   255 255 255
PPM
convert corners.ppm -type TrueColor BMP3:corners.bmp
convert corners.ppm -type Palette BMP3:corners-palette.bmp
convert corners.ppm corners.gif
rm corners.ppm

# A red pixel beside a transparent one.
convert xc:red xc:none +append transparent.gif

# 16 x 16 in quadrants: red, green / blue, white.
convert \( -size 8x8 xc:red xc:lime +append \) \( -size 8x8 xc:blue xc:white +append \) -append quadrants.ppm
convert quadrants.ppm -quality 95 -sampling-factor 1x1 baseline.jpg
convert quadrants.ppm -quality 95 -sampling-factor 1x1 -interlace JPEG progressive.jpg
rm quadrants.ppm

convert -size 1x5000 gradient: -quality 50 tall.jpg

python3 - <<'PY'
import pathlib
out = ["// Made by make-pictures.sh from the pictures beside it.", "#pragma once", ""]
for path in sorted(pathlib.Path(".").iterdir()):
    if path.suffix not in (".bmp", ".gif", ".jpg"):
        continue
    name = "k" + "".join(part.capitalize() for part in path.stem.replace("-", " ").split()) + path.suffix[1:].capitalize()
    data = path.read_bytes()
    out.append(f"inline constexpr unsigned char {name}[] = {{")
    for i in range(0, len(data), 20):
        out.append("    " + ", ".join(f"0x{b:02X}" for b in data[i:i + 20]) + ",")
    out.append("};")
out.append("")
pathlib.Path("Pictures.h").write_text("\n".join(out))
PY
# The repository keeps its sources in one format, generated ones too.
clang-format -i Pictures.h
