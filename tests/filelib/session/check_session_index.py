#!/usr/bin/python3
"""Outside check of a session-index file written by the library, parsed here without it
(standard library only): runs the sample writer into a fresh directory, then checks the
type tag, the header's word-XOR checksum, every record's checksum and timestamps, and the
first and last timestamps the library reported against the extremes computed here.

Usage: check_session_index.py <path of write_session_files>
"""
import os
import struct
import subprocess
import sys
import tempfile

HEADER = 1098
RECORD = 8063
TAG = b"program/vnd.korvantis-session-index\0"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def word_xor(data):
    padded = data + b"\0" * (-len(data) % 4)
    x = 0
    for (word,) in struct.iter_unpack("<I", padded):
        x ^= word
    return x


def main():
    writer = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        run = subprocess.run([writer, folder, "unused"], capture_output=True, text=True)
        if run.returncode != 0:
            fail(f"the writer failed: {run.stderr}")
        reported = dict(line.split(" ", 1) for line in run.stdout.splitlines())
        with open(os.path.join(folder, "sample.qsif"), "rb") as f:
            data = f.read()

    if (len(data) - HEADER) % RECORD != 0:
        fail(f"{len(data)} bytes is not a header and whole records")
    count = (len(data) - HEADER) // RECORD
    if count != 37:
        fail(f"{count} records, 37 written")
    if data[:36] != TAG:
        fail(f"type tag {data[:36]!r}")
    if data[36] != 1 or data[37] != 0 or data[70] != 0x42:
        fail("header bytes 36, 37 or 70 are not what was set")
    (checksum,) = struct.unpack_from("<I", data, 1094)
    if checksum != word_xor(data[:1094]):
        fail(f"header checksum {checksum:#x}, computed {word_xor(data[:1094]):#x}")

    starts, lasts = [], []
    for i in range(count):
        record = data[HEADER + i * RECORD:HEADER + (i + 1) * RECORD]
        start, last = struct.unpack_from("<QQ", record, 8035)
        (stored,) = struct.unpack_from("<I", record, 8059)
        if stored != word_xor(record[:8059]):
            fail(f"record {i}: checksum {stored:#x}, computed {word_xor(record[:8059]):#x}")
        slot = {3: 30, 30: 3}.get(i, i)
        if (start, last) != (5000000 + 1000 * slot, 5000500 + 1000 * slot):
            fail(f"record {i}: timestamps {start}, {last}")
        if record[:8035] != bytes([i]) * 8035 or record[8051:8059] != bytes([i]) * 8:
            fail(f"record {i}: its data bytes changed")
        starts.append(start)
        lasts.append(last)

    if int(reported["first_ts"]) != min(starts) or int(reported["last_ts"]) != max(lasts):
        fail(f"library reported {reported['first_ts']}..{reported['last_ts']}, "
             f"file holds {min(starts)}..{max(lasts)}")
    print(f"ok: {count} records, times {min(starts)}..{max(lasts)}")


if __name__ == "__main__":
    main()
