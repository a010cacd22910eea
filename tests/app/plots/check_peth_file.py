#!/usr/bin/python3
"""Outside check of the File peri-event time histogram: writes a spike file and an event file
byte by byte (numpy structured records, never the program's writer), computes the counts per
bin with numpy, runs the program's File plot over the same files (peth_file_check, which
exports its counts through the text export) and compares the two exactly.

The reference: for each trigger T that passes the event-string filter, the stored spike
timestamps ts in [max(T - pre, 0), T + post]; d = ts - T, left out when 0 < d <= artifact;
counted once per entry of the cell list equal to the spike's cell (once when the list is
empty); bin = trunc((d + pre) / w), w = (pre + post) / bins in float64, bin == bins left out.
Each case also checks that a window narrowed by the spike lead and trail (218 us and 718 us,
what the library's time searches alone would give) counts differently on these files.

Usage: check_peth_file.py <path of peth_file_check>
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
EVENT_RECORD = np.dtype({"names": ["carried0", "ts", "carried14", "ttl", "carried18", "text"],
                         "formats": ["V6", "<u8", "V2", "<u2", "V38", "S128"],
                         "offsets": [0, 6, 14, 16, 18, 56], "itemsize": 184})


def header(lines):
    text = "######## Korvantis Data File Header\r\n" + "".join(line + "\r\n" for line in lines)
    block = text.encode("latin-1")
    return block + b"\0" * (HEADER_SIZE - len(block))


def write_files(directory, rng):
    """Spikes of cells 1-3, random and right at the window edges of every trigger, with a lead
    of 218 us and a trail of 718 us (alignment point 8 at 32 kHz); triggers with two event
    strings, some of them earlier than the longest pre-trigger time."""
    triggers = np.concatenate([[3000, 15000, 20000],
                               np.sort(rng.integers(200000, 60000000, 400))]).astype(np.uint64)
    texts = np.where(rng.random(triggers.size) < 0.7, b"Stim", b"Other")
    texts[0] = b"Stim"
    edges = []
    for t in triggers.astype(np.int64):
        for pre, post, art in ((20000, 50000, 1000), (5000, 5000, 0), (100000, 1, 0)):
            for offset in (-pre - 1, -pre, -pre + 1, 0, art, art + 1, post - 1, post, post + 1):
                if t + offset >= 0:
                    edges.append(t + offset)
    times = np.concatenate([rng.integers(0, 60100000, 60000), np.array(edges), [0, 1]])
    times = np.sort(times).astype(np.uint64)
    spikes = np.zeros(times.size, SE_RECORD)
    spikes["ts"] = times
    spikes["cell"] = rng.integers(1, 4, times.size)
    events = np.zeros(triggers.size, EVENT_RECORD)
    events["ts"] = triggers
    events["ttl"] = rng.integers(0, 4, triggers.size)
    events["text"] = texts

    data_path = os.path.join(directory, "spikes.qse")
    with open(data_path, "wb") as out:
        out.write(header(["-AlignmentPt 8", "-SamplingFrequency 32000"]))
        out.write(spikes.tobytes())
    trigger_path = os.path.join(directory, "events.qev")
    with open(trigger_path, "wb") as out:
        out.write(header([]))
        out.write(events.tobytes())
    return data_path, trigger_path, spikes, events


def reference(spikes, events, pre, post, bins, artifact, event_string, cells, lead=0, trail=0):
    ts = spikes["ts"].astype(np.int64)
    cell = spikes["cell"]
    if event_string is not None:
        events = events[events["text"] == event_string.encode("latin-1")]
    triggers = events["ts"].astype(np.int64)
    width = (float(post) - float(-pre)) / bins
    counts = np.zeros(bins, np.int64)
    for t in triggers:
        low = np.searchsorted(ts, max(t - pre, 0) + lead, "left")
        high = np.searchsorted(ts, t + post - trail, "right")
        d = ts[low:high] - t
        c = cell[low:high]
        keep = ~((d > 0) & (d <= artifact))
        d, c = d[keep], c[keep]
        if cells:
            weight = np.zeros(d.size, np.int64)
            for selected in cells:
                weight += (c == selected)
        else:
            weight = np.ones(d.size, np.int64)
        index = np.trunc((d + pre).astype(np.float64) / width).astype(np.int64)
        inside = index < bins
        counts += np.bincount(index[inside], weights=weight[inside], minlength=bins).astype(np.int64)
    return counts


def program_counts(checker, data_path, trigger_path, out_path, case):
    pre, post, bins, artifact, event_string, cells = case
    arguments = [checker, data_path, trigger_path, out_path, str(pre), str(post), str(bins),
                 str(artifact), event_string if event_string is not None else "-"]
    arguments += [str(c) for c in cells]
    result = subprocess.run(arguments, capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        print("FAIL: peth_file_check", case, result.stdout, result.stderr)
        sys.exit(1)
    with open(out_path, "rb") as exported:
        text = exported.read()[HEADER_SIZE:].decode("latin-1")
    return np.array([int(line) for line in text.split("\r\n") if line.strip()], np.int64)


CASES = [
    # pre, post, bins, artifact, event string, cells
    (20000, 50000, 50, 0, None, []),
    (20000, 50000, 50, 1000, "Stim", [2, 3, 2]),
    (5000, 5000, 7, 0, None, [1]),
    (0, 30000, 30, 0, "Other", []),
    (100000, 1, 3000, 0, None, [3]),
]


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    rng = np.random.default_rng(20240307)
    with tempfile.TemporaryDirectory() as directory:
        data_path, trigger_path, spikes, events = write_files(directory, rng)
        for number, case in enumerate(CASES):
            expected = reference(spikes, events, *case)
            actual = program_counts(sys.argv[1], data_path, trigger_path,
                                    os.path.join(directory, f"counts{number}.txt"), case)
            if actual.shape != expected.shape or not np.array_equal(actual, expected):
                wrong = np.nonzero(actual != expected)[0] if actual.shape == expected.shape else []
                print(f"FAIL: case {case}: {actual.size} bins, {expected.size} expected; "
                      f"first differing bins {list(wrong[:10])}")
                return 1
            # The window the library's lead-and-trail searches alone would give is narrower:
            # the check would see it.
            narrowed = reference(spikes, events, *case, lead=218, trail=718)
            if np.array_equal(narrowed, expected):
                print(f"FAIL: case {case}: the files do not tell the two windows apart")
                return 1
            print(f"ok: case {case}: {int(expected.sum())} counts "
                  f"({int((expected - narrowed).sum())} more than a window narrowed by the lead "
                  f"and trail)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
