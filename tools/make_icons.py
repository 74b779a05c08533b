#!/usr/bin/python3
"""The suite's icon, drawn from its own picture: a square of eatall's board (two balls, a wall and
the cells' green lines) cut from docs/eatall.png, the harness's snapshot of its first level, as the
screen shows it at 4:3, at 48, 128 and 256 pixels: packaging/icons/SIZE/kabinet.png.

Usage: tools/make_icons.py [SNAPSHOT [OUT_FOLDER]]"""
import sys
from pathlib import Path

from PIL import Image

TOP = Path(__file__).resolve().parent.parent
SIZES = (48, 128, 256)
# Four cells wide and the height that is as tall on a 4:3 screen (a pixel of the 640x350 mode is
# 480/350 as tall as it is wide): x 229 to 361 are the cells' lines, y 224 to 320 ends on the
# board's lowest line.
CROP = (229, 224, 362, 321)


def main():
    snapshot = Path(sys.argv[1]) if len(sys.argv) > 1 else TOP / "docs" / "eatall.png"
    out = Path(sys.argv[2]) if len(sys.argv) > 2 else TOP / "packaging" / "icons"
    square = Image.open(snapshot).convert("RGB").crop(CROP)
    for size in SIZES:
        folder = out / f"{size}x{size}"
        folder.mkdir(parents=True, exist_ok=True)
        # Nearest at a size above the cut keeps the pixels sharp; below it, a box filter keeps the
        # one-pixel lines as a shade rather than dropping them.
        method = Image.Resampling.NEAREST if size >= square.width else Image.Resampling.BOX
        square.resize((size, size), method).save(folder / "kabinet.png", optimize=True)


if __name__ == "__main__":
    main()
