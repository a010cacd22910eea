#!/usr/bin/env python3
"""Outside check of the File inter-spike-interval and cross-correlation plots.

Writes spike and event files byte by byte (struct, no project code), computes the counts
with numpy from the written bytes' meaning alone, runs the plots through
isi_xcr_file_counts (its path is the only argument) and compares bin by bin.

The rules checked, as a user of the plots reads them:
- ISI: every record in file order gives d = ts - (previous record's ts, 0 for the first);
  a record counts d once per entry of the cell list naming its cell (all cells: once).
  Linear bins: floor(d / (max / n)) for 0 <= d < max. Logarithmic bins: edges
  (max^(1/n))^k, the last edge max itself; d counts in the first bin k with
  edges[k] <= d <= edges[k + 1].
- XCR: per trigger T of the event file, the spikes of each file stamped in
  [max(T - pre, 0), T + post] on the stored times, less those 1..artifact us after T, each
  repeated per selection of its cell; every pair's lag a - b within [-H, H) with
  H = (n // 2) * binTime + binTime // 2 counts in floor((lag + H) / (2H / n)).

Exit 0 when all counts agree, 1 when any differs, 77 (skipped) without numpy.
"""

import math
import os
import struct
import subprocess
import sys
import tempfile

try:
    import numpy as np
except ImportError:
    print("numpy is not installed: skipped")
    sys.exit(77)

HEADER_SIZE = 16384
SE_SIZE = 112
EVENT_SIZE = 184


def header(lines):
    text = "######## Korvantis Data File Header\r\n" + "".join(l + "\r\n" for l in lines)
    data = text.encode("latin-1")
    return data + b"\0" * (HEADER_SIZE - len(data))


def write_spikes(path, times, cells):
    # A spike's samples lie around its stored time (lead and trail at 32 kHz, alignment 8):
    # the windows must still be taken on the stored times.
    with open(path, "wb") as f:
        f.write(header(["-SamplingFrequency 32000", "-AlignmentPt 8"]))
        for ts, cell in zip(times.tolist(), cells.tolist()):
            record = bytearray(SE_SIZE)
            struct.pack_into("<QIi", record, 0, ts, 0x5A5A5A5A, cell)
            f.write(record)


def write_events(path, times):
    with open(path, "wb") as f:
        f.write(header([]))
        for ts in times.tolist():
            record = bytearray(EVENT_SIZE)
            struct.pack_into("<Q", record, 6, ts)
            struct.pack_into("<H", record, 16, 1)
            record[56:60] = b"Stim"
            f.write(record)


def selections(cells, selected):
    """How many times each record is taken: 1 for all cells, else its cell's entries."""
    if not selected:
        return np.ones(len(cells), dtype=np.int64)
    return sum((cells == c).astype(np.int64) for c in selected)


def isi_counts(times, cells, num_bins, max_interval, log_bins, selected):
    previous = np.concatenate(([0], times[:-1]))
    d = times.astype(np.int64) - previous.astype(np.int64)
    weights = selections(cells, selected)
    if log_bins:
        base = math.pow(float(max_interval), 1.0 / num_bins)
        edges = np.array([math.pow(base, float(k)) for k in range(num_bins)] + [float(max_interval)])
        x = d.astype(np.float64)
        upper = np.searchsorted(edges[1:], x, side="left")  # first k with x <= edges[k + 1]
        ok = (x >= 1.0) & (upper < num_bins)
        ok &= edges[np.minimum(upper, num_bins - 1)] <= x
        bins = upper[ok]
    else:
        width = float(max_interval) / num_bins
        q = d.astype(np.float64) / width
        ok = (d >= 0) & (q < num_bins)
        bins = np.floor(q[ok]).astype(np.int64)
    return np.bincount(bins, weights=weights[ok], minlength=num_bins).astype(np.int64)


def window(times, cells, selected, trigger, pre, post, artifact):
    start = max(trigger - pre, 0)
    lo = np.searchsorted(times, start, side="left")
    hi = np.searchsorted(times, trigger + post, side="right")
    ts = times[lo:hi].astype(np.int64)
    offset = ts - trigger
    keep = ~((offset > 0) & (offset <= artifact))
    return np.repeat(ts[keep], selections(cells[lo:hi][keep], selected))


def xcr_counts(first, second, triggers, num_bins, bin_time, pre, post, artifact, cells1, cells2):
    half = (num_bins // 2) * bin_time + bin_time // 2
    width = 2.0 * half / num_bins
    counts = np.zeros(num_bins, dtype=np.int64)
    for t in triggers.tolist():
        a = window(first[0], first[1], cells1, t, pre, post, artifact)
        b = window(second[0], second[1], cells2, t, pre, post, artifact)
        if len(a) == 0 or len(b) == 0:
            continue
        lags = np.subtract.outer(a, b).ravel()
        lags = lags[(lags >= -half) & (lags <= half)]
        q = (lags + half).astype(np.float64) / width
        q = q[q < num_bins]
        counts += np.bincount(np.floor(q).astype(np.int64), minlength=num_bins)
    return counts


def run_tool(tool, args):
    done = subprocess.run([tool] + [str(a) for a in args], capture_output=True, text=True)
    if done.returncode != 0:
        print("isi_xcr_file_counts failed:", done.stderr)
        return None
    return np.array([int(line) for line in done.stdout.split()], dtype=np.int64)


def random_spikes(rng, count, span, cell_count):
    times = np.sort(rng.integers(0, span, count, dtype=np.int64))
    times[::97] = times[::97] - times[::97] % 1000  # some equal stamps
    times = np.sort(times)
    cells = rng.integers(0, cell_count, count, dtype=np.int64)
    return times.astype(np.uint64), cells


def main():
    tool = sys.argv[1]
    rng = np.random.default_rng(16)
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        span = 20_000_000
        first = random_spikes(rng, 20000, span, 4)
        second = random_spikes(rng, 15000, span, 3)
        # Triggers before pre, through the data and after its end.
        triggers = np.sort(np.concatenate(([5000, 20000],
                                           rng.integers(0, span + 500000, 400, dtype=np.int64))))
        p1, p2, pe = (os.path.join(tmp, n) for n in ("first.qse", "second.qse", "stim.qev"))
        write_spikes(p1, *first)
        write_spikes(p2, *second)
        write_events(pe, triggers.astype(np.uint64))

        isi_cases = [
            (50, 50000, False, []),
            (200, 1000000, False, [1, 3]),
            (50, 50000, True, []),
            (80, 2000000, True, [2, 2]),
        ]
        for num_bins, max_interval, log_bins, cells in isi_cases:
            name = f"isi n={num_bins} max={max_interval} log={log_bins} cells={cells}"
            expected = isi_counts(first[0], first[1], num_bins, max_interval, log_bins, cells)
            ours = run_tool(tool, ["isi", p1, num_bins, max_interval, int(log_bins),
                                   ",".join(map(str, cells)) or "all"])
            failures += report(name, expected, ours)

        xcr_cases = [
            (51, 1000, 30000, 40000, 0, [], []),
            (50, 1000, 30000, 40000, 1000, [], []),
            (101, 250, 50000, 50000, 0, [0, 2], [1]),
            (3, 200000, 10000, 90000, 500, [3, 3], []),
        ]
        for num_bins, bin_time, pre, post, artifact, cells1, cells2 in xcr_cases:
            name = (f"xcr n={num_bins} bin={bin_time} pre={pre} post={post} art={artifact} "
                    f"cells={cells1}/{cells2}")
            expected = xcr_counts(first, second, triggers, num_bins,
                                  bin_time, pre, post, artifact, cells1, cells2)
            ours = run_tool(tool, ["xcr", p1, p2, pe, num_bins, bin_time, pre, post, artifact,
                                   ",".join(map(str, cells1)) or "all",
                                   ",".join(map(str, cells2)) or "all"])
            failures += report(name, expected, ours)
        # Auto-correlation: one file as both sources.
        expected = xcr_counts(first, first, triggers, 51, 1000, 30000, 40000, 0, [], [])
        ours = run_tool(tool, ["xcr", p1, p1, pe, 51, 1000, 30000, 40000, 0, "all", "all"])
        failures += report("xcr auto-correlation", expected, ours)
    return 1 if failures else 0


def report(name, expected, ours):
    if ours is not None and len(ours) == len(expected) and (ours == expected).all():
        print(f"ok    {name}: {int(expected.sum())} counts")
        return 0
    print(f"FAIL  {name}")
    print("  numpy:", expected.tolist())
    print("  plot: ", None if ours is None else ours.tolist())
    return 1


if __name__ == "__main__":
    sys.exit(main())
