"""Independent Intel HEX reader and writer for the tests.

read FILE                       one line per run of consecutive bytes: start (decimal), bytes (hex)
write FILE BYTES START HEX ...  writes the blocks, BYTES data bytes a record, with a start linear
                                address record
"""

import sys

from intelhex import IntelHex


def read(path):
    image = IntelHex()
    image.loadhex(path)
    for start, end in image.segments():
        print(start, bytes(image.tobinarray(start=start, end=end - 1)).hex().upper())


def write(path, byte_count, blocks):
    image = IntelHex()
    for start, data in zip(blocks[0::2], blocks[1::2]):
        image.puts(int(start, 0), bytes.fromhex(data))
    image.start_addr = {"EIP": 0x12345}
    image.write_hex_file(path, byte_count=int(byte_count))


if __name__ == "__main__":
    if sys.argv[1] == "read":
        read(sys.argv[2])
    else:
        write(sys.argv[2], sys.argv[3], sys.argv[4:])
