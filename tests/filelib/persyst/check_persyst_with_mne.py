#!/usr/bin/python3
"""Opens the Persyst pair that the sample writer exports with MNE-Python's reader
(mne.io.read_raw_persyst) and compares what MNE sees with what was written: sampling rate,
channel names (MNE upper-cases them and drops "-Ref"), the number of samples, the samples in
volts (int16 x calibration x 1e-6), the measurement date and the comments as annotations.

MNE is Debian's python3-mne, which scripts/install-deps installs; without it the check fails.

Usage: check_persyst_with_mne.py <path of write_persyst_sample>
"""
import datetime
import os
import subprocess
import sys
import tempfile

try:
    import mne
    import numpy as np
except ImportError:
    print("MNE-Python is not installed (scripts/install-deps installs python3-mne)")
    sys.exit(1)

FRAMES = 3000


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def main():
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([sys.argv[1], folder], check=True)
        raw = mne.io.read_raw_persyst(os.path.join(folder, "sample.lay"), preload=True,
                                      verbose=False)
        if raw.info["sfreq"] != 1000.0:
            fail(f"sfreq {raw.info['sfreq']}")
        if raw.ch_names != ["FP1", "FP2", "C3", "C4", "EKG", "RESP"]:
            fail(f"channels {raw.ch_names}")
        if raw.n_times != FRAMES:
            fail(f"{raw.n_times} samples")
        frame = np.arange(FRAMES, dtype=np.int64)[None, :]
        channel = np.arange(6, dtype=np.int64)[:, None]
        counts = (frame * 37 + channel * 5000) % 65536 - 32768
        if not np.allclose(raw.get_data(), counts * 0.5e-6, rtol=0, atol=1e-12):
            fail("samples differ")
        date = raw.info["meas_date"]
        if date != datetime.datetime(2024, 3, 4, 10, 11, 12, tzinfo=datetime.timezone.utc):
            fail(f"meas_date {date}")
        annotations = [(round(a["onset"], 6), round(a["duration"], 6), a["description"])
                       for a in raw.annotations]
        if annotations != [(0.5, 0.0, "start"), (1.25, 0.5, "stim, left"), (2.999, 0.001, "end")]:
            fail(f"annotations {annotations}")
    print(f"MNE {mne.__version__} reads the exported pair: ok")


if __name__ == "__main__":
    main()
