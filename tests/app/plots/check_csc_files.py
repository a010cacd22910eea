#!/usr/bin/python3
"""Outside check of the File continuous-channel overlay and amplitude spectrum: writes a CSC file
and an event file byte by byte (numpy structured records, never the program's writer),
computes each trigger's trace and the summed spectrum with numpy, runs the program's File plots
over the same files (raster_csc_file_check, which exports through the text export) and compares:
the traces exactly, the spectrum's sums within the number of records transformed (each record's
magnitudes are truncated on their own, and two transforms may round a magnitude to either side
of an integer) with the same peak bin.

The reference, for each trigger T with window [T - pre, T + post]: the record stamped last
before max(T - pre, 0) and the records stamped in the window; sample j < min(valid, 512) of a
record stamped ts lies at trunc(ts + j * 1e6 / f) in float64, f the header's
"-SamplingFrequency" (the records' own frequency field says otherwise on purpose); the samples
at times in the window, in order, are the trace, but for a sample whose time before truncation
lies past T + post, which the overlays leave out. The spectrum: each record with a sample in the
window transformed alone (numpy's rfft of 512 values, the samples outside the window zero),
|X[k]| truncated, summed over every record of every trigger for k = 0..255.

Usage: check_csc_files.py <path of raster_csc_file_check>
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

HEADER_SIZE = 16384
FREQUENCY = 32000
CSC_RECORD = np.dtype({"names": ["ts", "carried8", "frequency", "valid", "samples"],
                       "formats": ["<u8", "<u4", "<u4", "<u4", ("<i2", 512)],
                       "offsets": [0, 8, 12, 16, 20], "itemsize": 1044})
EVENT_RECORD = np.dtype({"names": ["carried0", "ts", "carried14", "ttl", "carried18", "text"],
                         "formats": ["V6", "<u8", "V2", "<u2", "V38", "S128"],
                         "offsets": [0, 6, 14, 16, 18, 56], "itemsize": 184})


def header(lines):
    text = "######## Korvantis Data File Header\r\n" + "".join(line + "\r\n" for line in lines)
    block = text.encode("latin-1")
    return block + b"\0" * (HEADER_SIZE - len(block))


def write_files(directory, rng):
    """40 s of 32 kHz records with a little jitter, a gap of 2 s, some partial records, tones
    at 500 Hz and 3 kHz over noise; triggers random, early, in the gap, past the end and with
    their window starting exactly at a record."""
    count = 2500
    ts = 100000 + np.arange(count, dtype=np.int64) * 16000 + rng.integers(-3, 4, count)
    ts[1200:] += 2000000
    records = np.zeros(count, CSC_RECORD)
    records["ts"] = ts.astype(np.uint64)
    records["frequency"] = 31000
    records["valid"] = 512
    records["valid"][rng.choice(count, 40, replace=False)] = rng.integers(0, 512, 40)
    records["valid"][7] = 600
    t = (np.arange(count)[:, None] * 512 + np.arange(512)[None, :]) / FREQUENCY
    signal = 4000 * np.sin(2 * np.pi * 500 * t) + 1500 * np.cos(2 * np.pi * 3000 * t)
    signal += rng.normal(0, 300, signal.shape) + 200
    records["samples"] = np.clip(np.round(signal), -32768, 32767).astype(np.int16)

    triggers = np.concatenate([
        np.sort(rng.integers(500000, int(ts[-1]), 50)),
        [1000, 150000, int(ts[300]) + 10000, int(ts[600]) + 300000, int(ts[1199]) + 900000,
         int(ts[-1]) + 200000, int(ts[-1]) + 5000000]])
    triggers = np.sort(triggers).astype(np.uint64)
    events = np.zeros(triggers.size, EVENT_RECORD)
    events["ts"] = triggers

    data_path = os.path.join(directory, "data.qcs")
    with open(data_path, "wb") as out:
        out.write(header([f"-SamplingFrequency {FREQUENCY}", "-ADMaxValue 32767"]))
        out.write(records.tobytes())
    trigger_path = os.path.join(directory, "events.qev")
    with open(trigger_path, "wb") as out:
        out.write(header([]))
        out.write(events.tobytes())
    return data_path, trigger_path, records, triggers


def window_records(records, trigger, pre, post, exact_end=False):
    """Each record of the trigger's window as (times, samples, kept) of its valid samples; with
    `exact_end` a sample is kept only while its time before truncation is not past the end."""
    ts = records["ts"].astype(np.int64)
    start, end = int(trigger) - pre, int(trigger) + post
    first = np.searchsorted(ts, max(start, 0), "left")
    if first > 0:
        first -= 1
    last = np.searchsorted(ts, end, "right")
    period = 1e6 / FREQUENCY
    for index in range(first, last):
        valid = min(int(records["valid"][index]), 512)
        exact = float(ts[index]) + np.arange(valid) * period
        times = np.trunc(exact).astype(np.int64)
        kept = (times >= start) & (times <= end)
        if exact_end:
            kept &= exact <= float(end)
        yield times, records["samples"][index][:valid], kept, start


def reference_traces(records, triggers, pre, post):
    traces = []
    for trigger in triggers:
        values = [samples[kept]
                  for _, samples, kept, _ in window_records(records, trigger, pre, post, True)]
        traces.append(np.concatenate(values) if values else np.zeros(0, np.int16))
    return traces


def reference_spectrum(records, triggers, pre, post):
    rows = []
    for trigger in triggers:
        for _, samples, kept, _ in window_records(records, trigger, pre, post):
            if kept.any():
                row = np.zeros(512)
                row[:samples.size][kept] = samples[kept]
                rows.append(row)
    if not rows:
        return np.zeros(256, np.int64), 0
    magnitudes = np.abs(np.fft.rfft(np.array(rows), axis=1))[:, :256]
    return np.trunc(magnitudes).astype(np.int64).sum(axis=0), len(rows)


def program_rows(checker, kind, data_path, trigger_path, out_path, pre, post):
    arguments = [checker, kind, data_path, trigger_path, out_path, str(pre), str(post)]
    result = subprocess.run(arguments, capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        print("FAIL: raster_csc_file_check", kind, pre, post, result.stdout, result.stderr)
        sys.exit(1)
    with open(out_path, "rb") as exported:
        text = exported.read()[HEADER_SIZE:].decode("latin-1")
    # The export starts with CR LF; then one line per row, each value followed by a blank.
    lines = text.split("\r\n")[1:]
    return [np.array([int(v) for v in line.split()], np.int64) for line in lines]


CASES = [(300000, 400000), (10000, 90000), (0, 20000), (900000, 1000)]


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    rng = np.random.default_rng(20240611)
    with tempfile.TemporaryDirectory() as directory:
        data_path, trigger_path, records, triggers = write_files(directory, rng)
        for number, (pre, post) in enumerate(CASES):
            out = os.path.join(directory, f"out{number}.txt")
            expected = reference_traces(records, triggers, pre, post)
            rows = program_rows(sys.argv[1], "CscOverlayFile", data_path, trigger_path, out, pre,
                                post)[:-1]  # the text ends with the last row's CR LF
            if len(rows) != len(expected):
                print(f"FAIL: overlay {pre}/{post}: {len(rows)} traces, {len(expected)} expected")
                return 1
            for index, (row, trace) in enumerate(zip(rows, expected)):
                if not np.array_equal(row, trace.astype(np.int64)):
                    print(f"FAIL: overlay {pre}/{post}: trace {index} ({triggers[index]}) has "
                          f"{row.size} samples, {trace.size} expected")
                    return 1
            samples = sum(trace.size for trace in expected)
            empty = sum(1 for trace in expected if trace.size == 0)
            print(f"ok: overlay {pre}/{post}: {len(rows)} traces, {samples} samples, "
                  f"{empty} empty")

            sums, transformed = reference_spectrum(records, triggers, pre, post)
            spectrum = program_rows(sys.argv[1], "FftFile", data_path, trigger_path, out, pre,
                                    post)[0]
            if spectrum.size != 256:
                print(f"FAIL: spectrum {pre}/{post}: {spectrum.size} values")
                return 1
            worst = int(np.abs(spectrum - sums).max())
            if worst > transformed or int(np.argmax(spectrum)) != int(np.argmax(sums)):
                print(f"FAIL: spectrum {pre}/{post}: off by up to {worst} over {transformed} "
                      f"records; peak bin {int(np.argmax(spectrum))}, {int(np.argmax(sums))} "
                      f"expected")
                return 1
            print(f"ok: spectrum {pre}/{post}: {transformed} records transformed, peak bin "
                  f"{int(np.argmax(sums))}, off by at most {worst}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
