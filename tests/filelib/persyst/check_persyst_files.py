#!/usr/bin/python3
"""Outside check of a Persyst pair exported by the library, read here without it (standard
library and numpy), the way EEG tools read the layout: runs the sample writer into a fresh
directory, then checks
  - the text: UTF-8-decodable, CR LF after every line, no zero byte, the five sections in
    order, "key=value" lines;
  - [FileInfo]: the data file named by the basename of File= in the layout's folder,
    FileType=Interleaved, DataType=0 (int16), HeaderLength=0, WaveformCount equal to the
    number of [ChannelMap] lines, the sampling rate and calibration;
  - [Patient]: TestDate as mm/dd/yyyy and TestTime as HH:MM:SS;
  - the samples: bytes / (2 * channels) frames of interleaved little-endian int16, equal to
    what the writer wrote, and their calibrated microvolts;
  - [Comments]: onset, duration and text of each line (split at the first four commas).

Usage: check_persyst_files.py <path of write_persyst_sample>
"""
import datetime
import os
import subprocess
import sys
import tempfile

import numpy as np

SECTIONS = ["fileinfo", "channelmap", "sampletimes", "patient", "comments"]
CHANNELS = ["Fp1-Ref", "Fp2-Ref", "C3-Ref", "C4-Ref", "EKG", "Resp"]
FRAMES = 3000


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def read_layout(path):
    raw = open(path, "rb").read()
    if b"\0" in raw:
        fail("the layout holds a zero byte")
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        fail(f"the layout is not UTF-8: {e}")
    if not text.endswith("\r\n"):
        fail("the layout does not end with CR LF")
    lines = text[:-2].split("\r\n")
    for i, line in enumerate(lines):
        if "\r" in line or "\n" in line:
            fail(f"line {i + 1} has a bare CR or LF: {line!r}")
    sections, order, section = {}, [], None
    for line in lines:
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1].lower()
            order.append(section)
            sections[section] = []
            continue
        if section is None:
            fail(f"line before any section: {line!r}")
        if section == "comments":
            parts = line.split(",", 4)
            if len(parts) != 5:
                fail(f"comment line without five fields: {line!r}")
            sections[section].append(parts)
        else:
            key, eq, value = line.partition("=")
            if not eq:
                fail(f"[{section}] line without '=': {line!r}")
            sections[section].append((key, value))
    if order != SECTIONS:
        fail(f"sections {order}")
    return sections


def main():
    if len(sys.argv) != 2:
        fail("usage: check_persyst_files.py <write_persyst_sample>")
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([sys.argv[1], folder], check=True)
        lay = os.path.join(folder, "sample.lay")
        sections = read_layout(lay)

        info = {k.lower(): v for k, v in sections["fileinfo"]}
        dat = os.path.join(os.path.dirname(lay), os.path.basename(info.get("file", "")))
        if not os.path.isfile(dat):
            fail(f"File= names {info.get('file')!r}, not found beside the layout")
        expected_info = {"filetype": "Interleaved", "datatype": "0", "headerlength": "0",
                         "samplingrate": "1000", "calibration": "0.5"}
        for key, value in expected_info.items():
            if info.get(key) != value:
                fail(f"[FileInfo] {key}={info.get(key)!r}, expected {value!r}")
        channels = sections["channelmap"]
        if int(info["waveformcount"]) != len(channels):
            fail(f"WaveformCount {info['waveformcount']} but {len(channels)} channel lines")
        names = [k for k, _ in channels]
        if names != CHANNELS or [int(v) for _, v in channels] != list(range(len(CHANNELS))):
            fail(f"channels {channels}")
        times = [(int(k), float(v)) for k, v in sections["sampletimes"]]
        if times != [(0, 0.0), (1000, 1.0)]:
            fail(f"sample times {times}")

        patient = dict(sections["patient"])
        keys = [k for k, _ in sections["patient"]]
        if keys != ["First", "MI", "Last", "Sex", "Hand", "BirthDate", "ID", "TestDate",
                    "TestTime", "Physician", "Technician", "Medications", "Comments1",
                    "Comments2"]:
            fail(f"patient keys {keys}")
        datetime.datetime.strptime(patient["TestDate"], "%m/%d/%Y")
        datetime.datetime.strptime(patient["TestTime"], "%H:%M:%S")
        if (patient["First"], patient["Last"], patient["Sex"], patient["MI"]) != ("Ann", "Lee", "F", ""):
            fail(f"patient {patient}")

        n_chs = len(channels)
        size = os.path.getsize(dat)
        if size % (2 * n_chs) != 0:
            fail(f"{size} bytes is not a whole number of frames")
        samples = np.fromfile(dat, dtype="<i2").reshape(size // (2 * n_chs), n_chs)
        frame = np.arange(FRAMES, dtype=np.int64)[:, None]
        channel = np.arange(n_chs, dtype=np.int64)[None, :]
        expected = ((frame * 37 + channel * 5000) % 65536 - 32768).astype(np.int16)
        if samples.shape != expected.shape or not np.array_equal(samples, expected):
            fail(f"samples differ (shape {samples.shape})")
        microvolts = samples.T * float(info["calibration"])
        if microvolts[2, 10] != expected[10, 2] * 0.5:
            fail("calibrated value")

        comments = [(float(a), float(b), int(c), int(d), t) for a, b, c, d, t in sections["comments"]]
        wanted = [(0.5, 0.0, 0, 100, "start"), (1.25, 0.5, 0, 100, "stim, left"),
                  (2.999, 0.001, 0, 100, "end")]
        if comments != wanted:
            fail(f"comments {comments}")
    print("persyst outside check: ok")


if __name__ == "__main__":
    main()
