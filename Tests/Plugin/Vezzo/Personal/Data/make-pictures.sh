#!/bin/sh
# Makes the crop editor's test picture with ImageMagick, independently of the plug-in, and the header that carries it
# into the test program. Run it in this folder after changing it; commit the picture and Pictures.h.
set -eu

# 200 x 100 in a palette: the pixel (x, y) has red (x % 16) * 17, green (y % 16) * 17 and blue 128.
convert -size 200x100 xc:black -channel R -fx '(i%16)/15' -channel G -fx '(j%16)/15' -channel B -fx '128/255' \
    +channel -type Palette -compress None BMP3:source.bmp

python3 - <<'PY'
import pathlib
data = pathlib.Path("source.bmp").read_bytes()
out = ["// Made by make-pictures.sh from the picture beside it.", "#pragma once", "",
       "inline constexpr unsigned char kSourceBmp[] = {"]
for i in range(0, len(data), 20):
    out.append("    " + ", ".join(f"0x{b:02X}" for b in data[i:i + 20]) + ",")
out += ["};", ""]
pathlib.Path("Pictures.h").write_text("\n".join(out))
PY
# The repository keeps its sources in one format, generated ones too.
clang-format -i Pictures.h
