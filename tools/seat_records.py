"""The records of a web seat's messages as a page walks them (monitor/web/protocol.md), and the text
screen they make, for the web monitor's tests and its benchmark.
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
        elif kind == 0x09:  # words: a count, and each word's box, colour, length and characters
            (count,) = struct.unpack_from('<H', message, at)
            length = 2
            for _ in range(count):
                length += 10 + message[at + length + 9]
        elif kind in FIXED_LENGTHS:
            length = FIXED_LENGTHS[kind]
        else:
            raise ValueError(f'a record of unknown type {kind:#x}')
        yield kind, message[at:at + length]
        at += length


class Screen:
    """What a page's records said: the seat given, the mode, the text cells and the bells rung."""

    def __init__(self):
        self.seated = False
        self.mode = None
        self.characters = [bytearray(b' ' * 80) for _ in range(25)]
        self.attributes = [[7] * 80 for _ in range(25)]
        self.bells = 0

    def take(self, message):
        """Takes a message's records in order; a record of a type no page knows raises ValueError,
        the records before it taken."""
        for kind, body in records(message):
            if kind == 0x01:
                self.seated = True
            elif kind == 0x02:
                self.mode = body[0]
            elif kind == 0x03:
                row, column, count = body[:3]
                for cell in range(count):
                    self.characters[row][column + cell] = body[3 + 2 * cell]
                    self.attributes[row][column + cell] = body[4 + 2 * cell]
            elif kind == 0x08:
                self.bells += 1

    def row(self, number):
        return bytes(self.characters[number]).decode('cp866')

    def rows(self):
        return [self.row(number) for number in range(25)]
