"""The records of a web seat's messages as a page walks them (monitor/web/protocol.md), for the web
monitor's tests and its benchmark, which keep what they need of each.
"""
import struct

FIXED_LENGTHS = {0x01: 16, 0x02: 1, 0x05: 16, 0x06: 5, 0x07: 6, 0x08: 0}  # bytes after the type


def records(message):
    """Each record of the message: (its type, its bytes after the type). A type no page knows raises
    ValueError, the records before it given."""
    at = 0
    while at < len(message):
        kind = message[at]
        at += 1
        if kind == 0x03:  # cells: row, column, count, and a character and an attribute a cell
            length = 3 + 2 * message[at + 2]
        elif kind == 0x04:  # a picture: its place, width and height, and a byte a pixel
            width, height = struct.unpack_from('<HH', message, at + 4)
            length = 8 + width * height
        elif kind in FIXED_LENGTHS:
            length = FIXED_LENGTHS[kind]
        else:
            raise ValueError(f'a record of unknown type {kind:#x}')
        yield kind, message[at:at + length]
        at += length
