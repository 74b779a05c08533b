#!/usr/bin/env python3
"""Reads 8-bit indexed PNGs with zlib alone, so that a test checks what was written without the
writer's library. Usage:
  indexed_png.py same SHOT SNAPSHOT   SHOT is indexed with the 4:3 pHYs (48 by 35 pixels, unit
                                      unknown) and holds SNAPSHOT's palette and pixels
  indexed_png.py enlarged BIG EXACT   BIG is indexed, 1280x960, EXACT's pixels by nearest pixel"""
import struct
import sys
import zlib


def read(path):
    return decode(open(path, "rb").read(), path)


def decode(data, path):
    """(width, height, the chunks but IDAT by type, the rows of colour numbers)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG")
    chunks, at = {}, 8
    idat = b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if zlib.crc32(kind + body) != struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0]:
            sys.exit(f"{path}: the {kind.decode()} chunk's CRC is wrong")
        if kind == b"IDAT":
            idat += body
        else:
            chunks[kind] = body
        at += 12 + length
    width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    if (depth, colour) != (8, 3):
        sys.exit(f"{path}: bit depth {depth}, colour type {colour}: not 8-bit indexed")
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(width)
    for y in range(height):
        line = raw[y * (width + 1):(y + 1) * (width + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(width):
            left = row[x - 1] if x else 0
            up, corner = previous[x], previous[x - 1] if x else 0
            if kind == 1:
                row[x] = (row[x] + left) & 255
            elif kind == 2:
                row[x] = (row[x] + up) & 255
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[x] = (row[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(row))
        previous = row
    return width, height, chunks, rows


def main():
    how, first, second = sys.argv[1:4]
    w, h, chunks, rows = read(first)
    w2, h2, chunks2, rows2 = read(second)
    if how == "same":
        if chunks.get(b"pHYs") != struct.pack(">IIB", 48, 35, 0):
            sys.exit(f"{first}: pHYs {chunks.get(b'pHYs')!r}, not 48 by 35 pixels of unknown unit")
        if (w, h) != (w2, h2) or chunks[b"PLTE"] != chunks2[b"PLTE"]:
            sys.exit(f"{first}: its size or palette differs from {second}")
        if rows != rows2:
            sys.exit(f"{first}: its pixels differ from {second}'s")
    else:
        if (w, h) != (1280, 960) or chunks[b"PLTE"] != chunks2[b"PLTE"]:
            sys.exit(f"{first}: {w}x{h} or its palette differs from {second}")
        for y in range(h):
            source = rows2[y * h2 // h]
            if rows[y] != bytes(source[x * w2 // w] for x in range(w)):
                sys.exit(f"{first}: row {y} is not {second}'s by nearest pixel")


if __name__ == "__main__":
    main()
