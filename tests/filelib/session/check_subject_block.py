#!/usr/bin/python3
"""Outside check of a subject file written by the library: runs the sample writer into a
fresh directory, then, without the library, derives the key with `openssl dgst -md5` from
the password's bytes, decrypts the subject block (bytes 1073..3248) with
`openssl enc -d -aes-128-cbc -nopad` under that key as key and IV, and checks the check
phrase, the four texts ("Not Specified" in place of the empty one), the header's other
fields and its word-XOR checksum, and the records with their checksums.

Usage: check_subject_block.py <path of write_session_files>
"""
import os
import struct
import subprocess
import sys
import tempfile

PASSWORD = "p\u00e4ss w\u00f6rd 42".encode("utf-8")
HEADER = 3275
BLOCK_AT, BLOCK_BYTES = 1073, 2176


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def word_xor(data):
    padded = data + b"\0" * (-len(data) % 4)
    x = 0
    for (word,) in struct.iter_unpack("<I", padded):
        x ^= word
    return x


def openssl(args, data):
    run = subprocess.run(["openssl"] + args, input=data, capture_output=True)
    if run.returncode != 0:
        fail(f"openssl {' '.join(args)}: {run.stderr.decode(errors='replace')}")
    return run.stdout


def main():
    writer = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        run = subprocess.run([writer, folder, PASSWORD.decode("utf-8")], capture_output=True)
        if run.returncode != 0:
            fail(f"the writer failed: {run.stderr.decode(errors='replace')}")
        reported = dict(line.split(" ", 1) for line in run.stdout.decode().splitlines())
        with open(os.path.join(folder, "sample.qsub"), "rb") as f:
            data = f.read()

    if len(data) < HEADER:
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

    at, kinds = HEADER, []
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


if __name__ == "__main__":
    main()
