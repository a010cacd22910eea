#!/usr/bin/python3
"""Outside check of files written by the library, parsed here without it (standard library
only): runs the sample writer into a fresh directory, then checks the header block (16384
bytes, magic line, CR LF line ends, "-TimeClosed" replaced, zero padding), the records'
bytes, and that the words of every raw record XOR to 0.

Usage: check_written_files.py <path of write_sample_files>
"""
import re
import struct
import subprocess
import sys
import tempfile

HEADER_SIZE = 16384
MAGIC = b"######## Korvantis Data File Header"
TIME = re.compile(rb"^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}$")


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def check_header(data, name):
    if len(data) < HEADER_SIZE:
        fail(f"{name}: {len(data)} bytes, shorter than the header block")
    block = data[:HEADER_SIZE]
    end = block.find(b"\0")
    if end < 0:
        fail(f"{name}: the header block holds no zero byte")
    text, padding = block[:end], block[end:]
    if padding.count(0) != len(padding):
        fail(f"{name}: non-zero bytes after the header text")
    if not text.endswith(b"\r\n"):
        fail(f"{name}: the header text does not end with CR LF")
    for i, byte in enumerate(text):
        if byte == 0x0D and text[i + 1:i + 2] != b"\n":
            fail(f"{name}: CR without LF at offset {i}")
        if byte == 0x0A and text[i - 1:i] != b"\r":
            fail(f"{name}: LF without CR at offset {i}")
    lines = text[:-2].split(b"\r\n")
    if lines[0] != MAGIC:
        fail(f"{name}: first line {lines[0]!r}")
    keys = {}
    for line in lines[1:]:
        if line.startswith(b"-"):
            key, _, value = line.partition(b" ")
            keys.setdefault(key, []).append(value)
    closed = keys.get(b"-TimeClosed", [])
    if len(closed) != 1 or not TIME.match(closed[0]) or closed[0] == b"1900/01/00 00:00:00":
        fail(f"{name}: -TimeClosed is {closed!r}")
    created = keys.get(b"-TimeCreated", [])
    if len(created) != 1 or not TIME.match(created[0]) or created[0] > closed[0]:
        fail(f"{name}: -TimeCreated is {created!r}")
    return lines, keys


def check_se(data):
    lines, _ = check_header(data, "sample.qse")
    if b"#outside check" not in lines:
        fail("sample.qse: the header comment is missing")
    records = data[HEADER_SIZE:]
    if len(records) != 3 * 112:
        fail(f"sample.qse: {len(records)} record bytes")
    for i in range(3):
        ts, carried, cell = struct.unpack_from("<QII", records, 112 * i)
        if ts != 1000 * (i + 1) or cell != i or carried != 0:
            fail(f"sample.qse: record {i} has timestamp {ts}, cell {cell}")
        if records[112 * i + 16:112 * (i + 1)].count(0) != 96:
            fail(f"sample.qse: record {i} has non-zero waveform bytes")


def check_raw(data):
    _, keys = check_header(data, "sample.qrd")
    if keys.get(b"-NumADChannels") != [b"5"]:
        fail(f"sample.qrd: -NumADChannels is {keys.get(b'-NumADChannels')!r}")
    channels = 5
    size = 72 + 4 * channels
    records = data[HEADER_SIZE:]
    if len(records) != 2500 * size:
        fail(f"sample.qrd: {len(records)} record bytes")
    for i in range(2500):
        words = struct.unpack_from(f"<{18 + channels}I", records, size * i)
        check = 0
        for w in words:
            check ^= w
        if check != 0:
            fail(f"sample.qrd: record {i} words XOR to {check:#x}")
        start, packet_id, packet_size, ts_high, ts_low, status = words[:6]
        if (start, packet_id, packet_size) != (0x800, 1, channels + 10):
            fail(f"sample.qrd: record {i} frame {start:#x} {packet_id} {packet_size}")
        if (ts_high << 32) | ts_low != (1 << 32) + 10 * i or status != i:
            fail(f"sample.qrd: record {i} timestamp or status")
        samples = struct.unpack_from(f"<{channels}i", records, size * i + 68)
        if list(samples) != [1000 * i - c for c in range(channels)]:
            fail(f"sample.qrd: record {i} samples {samples}")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    with tempfile.TemporaryDirectory(prefix="kor-outside-") as directory:
        subprocess.run([sys.argv[1], directory], check=True, timeout=60)
        with open(directory + "/sample.qse", "rb") as f:
            check_se(f.read())
        with open(directory + "/sample.qrd", "rb") as f:
            check_raw(f.read())
    print("OK: sample.qse and sample.qrd")
    return 0


if __name__ == "__main__":
    sys.exit(main())
