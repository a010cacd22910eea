#!/usr/bin/python3
"""Outside check of the File raster and the File continuous-channel average: writes a spike
file, a CSC file and an event file byte by byte (numpy structured records, never the
program's writer), computes the rows and the means with numpy, runs the program's File plots
over the same files (raster_csc_file_check, which exports through the text export) and
compares: raster rows exactly, means within 1 of numpy's mean per bin.

Raster reference: for each trigger T, the stored spike times ts in [max(T - pre, 0), T + post]
in file order; d = ts - T, left out when 0 < d <= artifact; written once per entry of the
cell list equal to the spike's cell (once when the list is empty).

Average reference: for each trigger T the CSC records stamped in [max(T - pre, 0), T + post]
and the last one stamped before that; sample j (j < min(valid, 512)) of a record stamped ts
at trunc(ts + j * 1e6 / F) in float64, F the header's "-SamplingFrequency" (each record's own
field says otherwise and must be ignored); samples at T - pre <= t <= T + post go to bin
trunc((t - (T - pre)) / ((pre + post) / bins)), bin == bins left out; the mean of each bin
over all triggers, truncated toward zero.

Usage: check_raster_csc_file.py <path of raster_csc_file_check>
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

HEADER_SIZE = 16384
SE_RECORD = np.dtype({"names": ["ts", "carried8", "cell", "carried16", "waveform"],
                      "formats": ["<u8", "<u4", "<u4", "V32", ("<i2", 32)],
                      "offsets": [0, 8, 12, 16, 48], "itemsize": 112})
CSC_RECORD = np.dtype({"names": ["ts", "carried8", "frequency", "valid", "samples"],
                       "formats": ["<u8", "<u4", "<u4", "<u4", ("<i2", 512)],
                       "offsets": [0, 8, 12, 16, 20], "itemsize": 1044})
EVENT_RECORD = np.dtype({"names": ["carried0", "ts", "carried14", "ttl", "carried18", "text"],
                         "formats": ["V6", "<u8", "V2", "<u2", "V38", "S128"],
                         "offsets": [0, 6, 14, 16, 18, 56], "itemsize": 184})
FREQUENCY = 30303  # not a whole number of microseconds per sample


def header(lines):
    text = "######## Korvantis Data File Header\r\n" + "".join(line + "\r\n" for line in lines)
    block = text.encode("latin-1")
    return block + b"\0" * (HEADER_SIZE - len(block))


def write(path, lines, records):
    with open(path, "wb") as out:
        out.write(header(lines))
        out.write(records.tobytes())


def write_files(directory, rng):
    triggers = np.concatenate([[2000, 20000],
                               np.sort(rng.integers(100000, 20000000, 120))]).astype(np.uint64)
    events = np.zeros(triggers.size, EVENT_RECORD)
    events["ts"] = triggers
    trigger_path = os.path.join(directory, "events.qev")
    write(trigger_path, [], events)

    # Spikes of cells 1-3, random and at the window edges; lead 218 us, trail 718 us.
    edges = []
    for t in triggers.astype(np.int64):
        for offset in (-20001, -20000, -19999, 0, 1, 1000, 1001, 49999, 50000, 50001):
            if t + offset >= 0:
                edges.append(t + offset)
    times = np.sort(np.concatenate([rng.integers(0, 20100000, 20000), edges])).astype(np.uint64)
    spikes = np.zeros(times.size, SE_RECORD)
    spikes["ts"] = times
    spikes["cell"] = rng.integers(1, 4, times.size)
    spike_path = os.path.join(directory, "spikes.qse")
    write(spike_path, ["-AlignmentPt 8", "-SamplingFrequency 32000"], spikes)

    # CSC records of 512 samples at FREQUENCY, with gaps, some of them partial.
    span = 512 * 1e6 / FREQUENCY
    starts, t = [], 1000.0
    while t < 20500000:
        starts.append(int(t))
        t += span + (rng.integers(0, 20000) if rng.random() < 0.05 else 0)
    csc = np.zeros(len(starts), CSC_RECORD)
    csc["ts"] = np.array(starts, np.uint64)
    csc["frequency"] = 32000
    csc["valid"] = np.where(rng.random(len(starts)) < 0.1, rng.integers(0, 700, len(starts)), 512)
    csc["samples"] = rng.integers(-32768, 32768, (len(starts), 512))
    csc_path = os.path.join(directory, "channel.qcs")
    write(csc_path, [f"-SamplingFrequency {FREQUENCY}", "-ADMaxValue 32767"], csc)
    return spike_path, csc_path, trigger_path, spikes, csc, triggers


def raster_reference(spikes, triggers, pre, post, artifact, cells):
    ts = spikes["ts"].astype(np.int64)
    rows = []
    for t in triggers.astype(np.int64):
        low = np.searchsorted(ts, max(t - pre, 0), "left")
        high = np.searchsorted(ts, t + post, "right")
        d = ts[low:high] - t
        c = spikes["cell"][low:high]
        row = []
        for offset, cell in zip(d, c):
            if 0 < offset <= artifact:
                continue
            row += [int(offset)] * (cells.count(cell) if cells else 1)
        rows.append(row)
    return rows


def average_reference(csc, triggers, pre, post, bins):
    starts = csc["ts"].astype(np.int64)
    period = 1e6 / FREQUENCY
    width = (float(post) + float(pre)) / bins
    sums = np.zeros(bins)
    counts = np.zeros(bins, np.int64)
    j = np.arange(512)
    for t in triggers.astype(np.int64):
        start, end = t - pre, t + post
        low = np.searchsorted(starts, max(start, 0), "left")
        high = np.searchsorted(starts, end, "right")
        if low > 0:
            low -= 1  # the record that starts before the window
        times = np.trunc(starts[low:high, None].astype(np.float64) + j * period).astype(np.int64)
        valid = j[None, :] < np.minimum(csc["valid"][low:high], 512)[:, None]
        keep = valid & (times >= start) & (times <= end)
        index = np.trunc((times[keep] - start) / width).astype(np.int64)
        values = csc["samples"][low:high][keep].astype(np.float64)
        inside = index < bins
        sums += np.bincount(index[inside], weights=values[inside], minlength=bins)
        counts += np.bincount(index[inside], minlength=bins)
    means = np.divide(sums, counts, out=np.zeros(bins), where=counts > 0)
    return np.trunc(means).astype(np.int64), counts


def run(checker, arguments):
    result = subprocess.run([checker] + [str(a) for a in arguments], capture_output=True,
                            text=True, timeout=120)
    if result.returncode != 0:
        print("FAIL: raster_csc_file_check", arguments, result.stdout, result.stderr)
        sys.exit(1)
    with open(arguments[3], "rb") as exported:
        return exported.read()[HEADER_SIZE:].decode("latin-1")


RASTER_CASES = [  # pre, post, artifact, cells
    (20000, 50000, 0, []),
    (20000, 50000, 1000, [2, 3, 2]),
    (0, 30000, 0, [1]),
]
AVERAGE_CASES = [  # pre, post, bins
    (300000, 400000, 400),
    (20000, 50000, 7),
    (0, 10000, 3000),
    (1000000, 1, 13),
]


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    checker = sys.argv[1]
    rng = np.random.default_rng(20240308)
    with tempfile.TemporaryDirectory() as directory:
        spike_path, csc_path, trigger_path, spikes, csc, triggers = write_files(directory, rng)
        out = os.path.join(directory, "export.txt")
        for case in RASTER_CASES:
            pre, post, artifact, cells = case
            text = run(checker, ["RasterFile", spike_path, trigger_path, out, pre, post, artifact]
                       + cells)
            # The data text starts with CR LF; each row ends with one.
            lines = text.split("\r\n")[1:-1]
            actual = [[int(v) for v in line.split()] for line in lines]
            expected = raster_reference(spikes, triggers, pre, post, artifact, cells)
            if actual != expected:
                wrong = [k for k in range(min(len(actual), len(expected)))
                         if actual[k] != expected[k]]
                print(f"FAIL: raster {case}: {len(actual)} rows, {len(expected)} expected; "
                      f"first differing rows {wrong[:5]}")
                return 1
            print(f"ok: raster {case}: {len(actual)} rows, {sum(map(len, actual))} dots")
        for case in AVERAGE_CASES:
            pre, post, bins = case
            text = run(checker, ["CscAverageFile", csc_path, trigger_path, out, pre, post, bins])
            actual = np.array([int(v) for v in text.split()], np.int64)
            expected, counts = average_reference(csc, triggers, pre, post, bins)
            if actual.shape != expected.shape or np.max(np.abs(actual - expected)) > 1:
                print(f"FAIL: average {case}: {actual.size} bins, {expected.size} expected; "
                      f"largest difference "
                      f"{np.max(np.abs(actual - expected)) if actual.shape == expected.shape else '-'}")
                return 1
            if counts.sum() == 0:
                print(f"FAIL: average {case}: no sample in any window")
                return 1
            print(f"ok: average {case}: {int(counts.sum())} samples, "
                  f"{int(np.count_nonzero(actual != expected))} bins off by 1")
    return 0


if __name__ == "__main__":
    sys.exit(main())
