"""The text screen a page of the web monitor has been sent, read from the server's records as
web_protocol.md lays them out; for the tests and the benchmarks that play a page themselves."""

import struct

# The records of a fixed length: the bytes after the type.
LENGTHS = {0x01: 16, 0x02: 1, 0x05: 16, 0x06: 5, 0x07: 6, 0x08: 0}


class Screen:
    """What the records said: the seat given, the mode, the text cells and the bells rung."""

    def __init__(self):
        self.seated = False
        self.mode = None
        self.characters = [bytearray(b' ' * 80) for _ in range(25)]
        self.attributes = [[7] * 80 for _ in range(25)]
        self.bells = 0

    def take(self, message):
        """Takes a message's records in order; a record of a type this page does not know ends the
        message there with a ValueError."""
        at = 0
        while at < len(message):
            kind = message[at]
            at += 1
            if kind == 0x01:
                self.seated = True
            elif kind == 0x02:
                self.mode = message[at]
            elif kind == 0x03:
                row, column, count = message[at:at + 3]
                for cell in range(count):
                    self.characters[row][column + cell] = message[at + 3 + 2 * cell]
                    self.attributes[row][column + cell] = message[at + 4 + 2 * cell]
                at += 3 + 2 * count
                continue
            elif kind == 0x04:
                width, height = struct.unpack_from('<HH', message, at + 4)
                at += 8 + width * height
                continue
            elif kind == 0x08:
                self.bells += 1
            elif kind not in LENGTHS:
                raise ValueError(f'a record of unknown type {kind:#x}')
            at += LENGTHS[kind]

    def row(self, number):
        return bytes(self.characters[number]).decode('cp866')

    def rows(self):
        return [self.row(number) for number in range(25)]
