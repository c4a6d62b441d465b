"""Scan results as a pandas DataFrame (pandas is needed only here: Debian's
``python3-pandas``)."""

from __future__ import annotations

from typing import Iterable

COLUMNS = ("path", "status", "error", "format", "frames", "video", "audio", "damaged_bytes", "problems",
           "first_time", "last_time")


def to_dataframe(results: Iterable):
    """One row per file: path, status (0 clean, 1 damaged, 3 unreadable),
    error, format, frames, video and audio frames, damaged bytes, problems
    (damage found, notes left out), first and last local time (NaT where the
    format has no wall clock)."""
    try:
        import pandas
    except ImportError as e:
        raise ImportError("to_dataframe needs pandas: apt-get install python3-pandas, or pip install pandas") from e
    rows = [(r.path, r.status, r.error, r.format, r.frames, r.video, r.audio, r.damaged_bytes,
             sum(not p.note for p in r.problems), r.first_time, r.last_time) for r in results]
    frame = pandas.DataFrame.from_records(rows, columns=list(COLUMNS))
    for column in ("first_time", "last_time"):
        frame[column] = pandas.to_datetime(frame[column])
    return frame
