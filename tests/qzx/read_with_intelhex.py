"""Reads Intel HEX files with an independent reader and prints one line per file:
name, lowest and highest address, and the bytes between them in hexadecimal
("name empty" for a file without data). Exits non-zero when a file does not parse."""

import os
import sys

from intelhex import IntelHex


def main(paths):
    for path in paths:
        hexfile = IntelHex()
        hexfile.loadhex(path)
        name = os.path.basename(path)
        if hexfile.minaddr() is None:
            print(name, "empty")
            continue
        low, high = hexfile.minaddr(), hexfile.maxaddr()
        present = set(hexfile.addresses())
        missing = [a for a in range(low, high + 1) if a not in present]
        if missing:
            print(name, "gap", missing[0])
            continue
        data = bytes(hexfile.tobinarray(start=low, end=high))
        print(name, low, high, data.hex().upper())


if __name__ == "__main__":
    main(sys.argv[1:])
