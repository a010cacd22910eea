#!/usr/bin/python3
"""Outside checks of the session files written by the library, parsed here without it:
runs the sample writer (write_session_files) into a fresh directory, then checks one file.

  index    sample.qsif with the standard library alone: the type tag, the header's word-XOR
           checksum, every record's checksum, timestamps and data bytes, and the first and
           last timestamps the library reported against the extremes computed here.
  subject  sample.qsub: derives the key with `openssl dgst -md5` from the password's bytes,
           decrypts the subject block (bytes 1073..3248) with `openssl enc -d -aes-128-cbc
           -nopad` under that key as key and IV, and checks the check phrase, the four texts
           ("Not Specified" in place of the empty one), the header's other fields and its
           checksum, and the records with their checksums.

Usage: check_session_files.py <path of write_session_files> index|subject
"""
import os
import struct
import subprocess
import sys
import tempfile

PASSWORD = "p\u00e4ss w\u00f6rd 42".encode("utf-8")
INDEX_HEADER, INDEX_RECORD = 1098, 8063
INDEX_TAG = b"program/vnd.korvantis-session-index\0"
SUBJECT_HEADER, BLOCK_AT, BLOCK_BYTES = 3275, 1073, 2176


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def word_xor(data):
    padded = data + b"\0" * (-len(data) % 4)
    x = 0
    for (word,) in struct.iter_unpack("<I", padded):
        x ^= word
    return x


def run_writer(writer, name):
    """The bytes of <name> as the writer leaves it, and the lines "key value" it printed."""
    with tempfile.TemporaryDirectory() as folder:
        run = subprocess.run([writer, folder, PASSWORD.decode("utf-8")], capture_output=True)
        if run.returncode != 0:
            fail(f"the writer failed: {run.stderr.decode(errors='replace')}")
        reported = dict(line.split(" ", 1) for line in run.stdout.decode().splitlines())
        with open(os.path.join(folder, name), "rb") as f:
            return f.read(), reported


def openssl(args, data):
    run = subprocess.run(["openssl"] + args, input=data, capture_output=True)
    if run.returncode != 0:
        fail(f"openssl {' '.join(args)}: {run.stderr.decode(errors='replace')}")
    return run.stdout


def check_index(data, reported):
    if (len(data) - INDEX_HEADER) % INDEX_RECORD != 0:
        fail(f"{len(data)} bytes is not a header and whole records")
    count = (len(data) - INDEX_HEADER) // INDEX_RECORD
    if count != 37:
        fail(f"{count} records, 37 written")
    if data[:36] != INDEX_TAG:
        fail(f"type tag {data[:36]!r}")
    if data[36] != 1 or data[37] != 0 or data[70] != 0x42:
        fail("header bytes 36, 37 or 70 are not what was set")
    (checksum,) = struct.unpack_from("<I", data, 1094)
    if checksum != word_xor(data[:1094]):
        fail(f"header checksum {checksum:#x}, computed {word_xor(data[:1094]):#x}")

    starts, lasts = [], []
    for i in range(count):
        record = data[INDEX_HEADER + i * INDEX_RECORD:INDEX_HEADER + (i + 1) * INDEX_RECORD]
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



def check_subject(data, reported):
    if len(data) < SUBJECT_HEADER:
        fail(f"{len(data)} bytes, shorter than the header")
    if data[:30] != b"program/vnd.korvantis-subject\0":
        fail(f"type tag {data[:30]!r}")
    if data[1072] != 1:
        fail(f"encryption type {data[1072]}")
    if data[3253] != 1 or data[3254] != 2:
        fail(f"gender {data[3253]}, handedness {data[3254]}")
    (checksum,) = struct.unpack_from("<I", data, 3271)
    if checksum != word_xor(data[:3271]):
        fail(f"header checksum {checksum:#x}, computed {word_xor(data[:3271]):#x}")

    key = openssl(["dgst", "-md5", "-r"], PASSWORD).decode().split()[0]
    if len(key) != 32:
        fail(f"md5 of the password: {key!r}")
    block = data[BLOCK_AT:BLOCK_AT + BLOCK_BYTES]
    if b"Rat 42" in block:
        fail("the subject block is stored in the clear")
    plain = openssl(["enc", "-d", "-aes-128-cbc", "-nopad", "-K", key, "-iv", key], block)
    if len(plain) != BLOCK_BYTES:
        fail(f"decrypted {len(plain)} bytes")
    phrase = reported["check_phrase"].encode()
    if len(phrase) != 34 or plain[:128] != phrase + b"\0" * (128 - len(phrase)):
        fail(f"check area {plain[:128]!r}")
    expected = ["Rat 42", "Not Specified", "right", "h\u00e9llo w\u00f6rld"]
    for i, text in enumerate(expected):
        field = plain[128 + 512 * i:128 + 512 * (i + 1)]
        if field.split(b"\0", 1)[0] != text.encode("utf-8"):
            fail(f"text {i}: {field[:40]!r}")

    at, kinds = SUBJECT_HEADER, []
    while at < len(data):
        marker, kind = struct.unpack_from("<HB", data, at)
        if marker != 0xABCD:
            fail(f"record at {at}: marker {marker:#x}")
        if kind == 0:
            (length,) = struct.unpack_from("<Q", data, at + 11)
            size = 23 + length
            kinds.append(data[at + 19:at + 19 + length].decode())
        elif kind == 1:
            size = 8023
            if data[at + 3:at + 8003] != b"\x5a" * 8000:
                fail(f"session at {at}: data bytes changed")
            kinds.append("session")
        else:
            fail(f"record at {at}: type {kind}")
        (stored,) = struct.unpack_from("<I", data, at + size - 4)
        if stored != word_xor(data[at:at + size - 4]):
            fail(f"record at {at}: checksum {stored:#x}")
        at += size
    if kinds != ["first", "second", "session"]:
        fail(f"records {kinds}")
    print(f"ok: block decrypted by openssl, {len(kinds)} records")



def main():
    writer, what = sys.argv[1], sys.argv[2]
    if what == "index":
        check_index(*run_writer(writer, "sample.qsif"))
    elif what == "subject":
        check_subject(*run_writer(writer, "sample.qsub"))
    else:
        fail(f"unknown check {what!r}")


if __name__ == "__main__":
    main()
