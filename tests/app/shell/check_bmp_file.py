#!/usr/bin/python3
"""Outside check of the bitmap writer: runs bmp_sample, which writes two small bitmaps, and
reads them back with Python's struct module alone (never the program's own code): the two
headers, the rows bottom-up, each pixel as blue, green, red (and a zero byte at 32 bits), each
row padded to a multiple of 4 bytes.

Usage: check_bmp_file.py <path of bmp_sample>
"""
import os
import struct
import subprocess
import sys
import tempfile


def read_bitmap(path):
    with open(path, "rb") as f:
        data = f.read()
    signature, file_size, reserved, offset = struct.unpack_from("<2sIII", data, 0)
    (header_size, width, height, planes, bits, compression, image_size, xres, yres, used,
     important) = struct.unpack_from("<IiiHHIIiiII", data, 14)
    assert signature == b"BM", signature
    assert file_size == len(data), (file_size, len(data))
    assert reserved == 0 and offset == 54 and header_size == 40, (reserved, offset, header_size)
    assert planes == 1 and compression == 0 and used == 0 and important == 0
    assert xres == 0 and yres == 0
    row_bytes = ((bits * width + 31) // 32) * 4
    assert image_size == row_bytes * height == len(data) - offset, (image_size, row_bytes)
    size = bits // 8
    rows = []
    for stored in range(height):
        start = offset + stored * row_bytes
        row = data[start:start + row_bytes]
        assert row[width * size:] == b"\0" * (row_bytes - width * size), row
        pixels = []
        for x in range(width):
            b, g, r = struct.unpack_from("BBB", row, x * size)
            if size == 4:
                assert row[x * size + 3] == 0, row
            pixels.append((r << 16) | (g << 8) | b)
        rows.append(pixels)
    rows.reverse()  # stored bottom-up: the file's first row is the picture's last
    return width, height, bits, row_bytes, rows


def main():
    sample = sys.argv[1]
    with tempfile.TemporaryDirectory() as directory:
        subprocess.run([sample, directory], check=True)
        width, height, bits, row_bytes, rows = read_bitmap(os.path.join(directory, "3x2x24.bmp"))
        assert (width, height, bits, row_bytes) == (3, 2, 24, 12), (width, height, bits, row_bytes)
        assert rows == [[0xFF0000, 0x00FF00, 0x0000FF], [0xFFFFFF, 0x000000, 0x123456]], rows
        with open(os.path.join(directory, "3x2x24.bmp"), "rb") as f:
            data = f.read()
        # The first stored row is the bottom one: white, black, then 0x123456 as 56 34 12.
        assert data[54:66] == bytes([255, 255, 255, 0, 0, 0, 0x56, 0x34, 0x12, 0, 0, 0]), data[54:66]
        width, height, bits, row_bytes, rows = read_bitmap(os.path.join(directory, "2x2x32.bmp"))
        assert (width, height, bits, row_bytes) == (2, 2, 32, 8)
        assert rows == [[0xFF0000, 0x00FF00], [0xFFFFFF, 0x000000]], rows
    print("bitmaps read back by struct: ok")


if __name__ == "__main__":
    main()
