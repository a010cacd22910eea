#!/usr/bin/python3
"""Outside check of a QCC container written by the library, parsed here without it
(standard library only): runs the sample writer into a fresh directory, then checks the
header fields at their offsets and recomputes the header checksum, walks every block from
the end of the header checking its sync word, fields, payload and checksum, and checks that
the block table indexes exactly the blocks of the maximal duration.

Usage: check_qcc_file.py <path of write_qcc_sample>
"""
import struct
import subprocess
import sys
import tempfile

TAG = b"program/vnd.korvantis-qcc"
SYNC = 0xABCD
CAPACITY = 1500
BLOCKS = 1300


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def word_xor(data):
    """XOR of little-endian 32-bit words, the last 1-3 bytes zero-padded."""
    padded = data + b"\0" * (-len(data) % 4)
    x = 0
    for (word,) in struct.iter_unpack("<I", padded):
        x ^= word
    return x


def expected_block(i):
    start = 1000 * i
    end = start + (500 if i % 10 == 9 else 967)
    payload = bytes((i + 3 * j) % 256 for j in range(120 - i % 4))
    carried = bytes((5 * i + k) % 256 for k in range(268))
    return start, end, carried, payload


def check(data):
    if len(data) < 1915:
        fail(f"{len(data)} bytes, shorter than a header")
    if data[:27] != TAG + b"\0\0":
        fail(f"format tag {data[:27]!r}")
    if data[27] != 1 or data[28] != 0:
        fail(f"carried bytes 27, 28 are {data[27]}, {data[28]}")
    (header_size,) = struct.unpack_from("<Q", data, 45)
    (frequency,) = struct.unpack_from("<d", data, 1613)
    duration, capacity, count = struct.unpack_from("<Hii", data, 1901)
    if capacity != CAPACITY or header_size != 1915 + 24 * capacity:
        fail(f"capacity {capacity}, header size {header_size}")
    if frequency != 30000.0 or duration != 1:
        fail(f"sampling frequency {frequency}, maximum block duration {duration}")
    if data[69:69 + 1024] != bytes(k % 256 for k in range(1024)):
        fail("carried header bytes at 69 differ")
    (checksum,) = struct.unpack_from("<I", data, header_size - 4)
    if checksum != word_xor(data[:header_size - 4]):
        fail(f"header checksum {checksum:#x}, computed {word_xor(data[:header_size - 4]):#x}")

    period = int(1.0 / frequency * 1000000.0)  # 33 us
    maximum = duration * 1000
    pos, number, indexed = header_size, 0, []
    while pos < len(data):
        if len(data) - pos < 298:
            fail(f"a torn block at {pos}")
        sync, length, start, end, samples = struct.unpack_from("<HIQQI", data, pos)
        if sync != SYNC:
            fail(f"block {number} at {pos}: sync word {sync:#x}")
        if length < 298 or pos + length > len(data):
            fail(f"block {number} at {pos}: length {length}")
        block = data[pos:pos + length]
        (stored,) = struct.unpack_from("<I", block, length - 4)
        if stored != word_xor(block[:length - 4]):
            fail(f"block {number}: checksum {stored:#x}, computed {word_xor(block[:length - 4]):#x}")
        want_start, want_end, carried, payload = expected_block(number)
        if (start, end, samples) != (want_start, want_end, 30):
            fail(f"block {number}: start {start}, end {end}, samples {samples}")
        if block[26:294] != carried or block[294:length - 4] != payload:
            fail(f"block {number}: carried bytes or payload differ")
        if end - start + period > maximum:
            fail(f"block {number}: longer than the maximum")
        if end - start + period == maximum:
            indexed.append((start, number, pos))
        pos += length
        number += 1
    if number != BLOCKS:
        fail(f"{number} blocks")

    if count != len(indexed):
        fail(f"BlockCount {count}, {len(indexed)} blocks of the maximal duration")
    for k in range(capacity):
        entry = struct.unpack_from("<QQQ", data, 1911 + 24 * k)
        want = indexed[k] if k < count else (0, 0, 0)
        if entry != want:
            fail(f"table entry {k} is {entry}, expected {want}")
    print(f"sample.qcc: {number} blocks, {count} table entries, checksums right")


def main():
    if len(sys.argv) != 2:
        fail("usage: check_qcc_file.py <write_qcc_sample>")
    with tempfile.TemporaryDirectory() as directory:
        subprocess.run([sys.argv[1], directory], check=True)
        with open(directory + "/sample.qcc", "rb") as f:
            check(f.read())


if __name__ == "__main__":
    main()
