"""Ranges of frames by time or by offset, for :meth:`Recording.frames`.

A time is a ``datetime`` (the local date and time the frames show) or a
number of seconds from the start, counted as ``framesift frames --json``
counts its ``elapsed`` (see :class:`framesift.container.ElapsedClock`):
from the first dated frame for formats with a wall clock; by the exact
picture rate for AVI files (their stream header's, with the empty chunks of
dropped frames as slots) and JXNK frames (the records' rate): video frame k
at k / rate, every other frame at the time of the video frame before it;
by their PES stamps from the first picture's for program streams. A frame
without a time of its own has the time of the frame before it. Ranges
include their start and leave out their end.
"""

from __future__ import annotations

import datetime
from typing import Callable, List, Optional, Tuple, Union

from .container import ElapsedClock

Time = Union[None, datetime.datetime, float, int]


def _local(v: tuple) -> Optional[Tuple[int, ...]]:
    return (v[15], v[16], v[17], v[18], v[19], v[20], v[22] * 1000) if v[15] else None


def _key(t: datetime.datetime) -> Tuple[int, ...]:
    return (t.year, t.month, t.day, t.hour, t.minute, t.second, t.microsecond)


def keep(start_time: Time, end_time: Time, start_offset: Optional[int], end_offset: Optional[int],
         clock: Callable[[], ElapsedClock]) -> Optional[Callable[[tuple, Optional[int]], bool]]:
    """The test of (record fields, offset) for the ranges given; None for none.
    clock: makes the clock of seconds from the start, at the first frame."""
    by_time = start_time is not None or end_time is not None
    by_offset = start_offset is not None or end_offset is not None
    if not by_time and not by_offset:
        return None
    kinds = {type(t) for t in (start_time, end_time) if t is not None}
    if any(k is not datetime.datetime and not issubclass(k, (int, float)) for k in kinds) or len(kinds) > 1 and \
            datetime.datetime in kinds:
        raise TypeError("start_time and end_time: both datetimes, or both seconds from the start")
    dated = datetime.datetime in kinds
    low = _key(start_time) if dated and start_time is not None else start_time  # type: ignore[arg-type]
    high = _key(end_time) if dated and end_time is not None else end_time  # type: ignore[arg-type]
    seconds: List[Optional[ElapsedClock]] = [None]
    last = [None]

    def test(v: tuple, offset: Optional[int]) -> bool:
        if by_time:
            if dated:
                t = _local(v)
            else:
                if seconds[0] is None:
                    seconds[0] = clock()
                t = seconds[0].row(v, offset)
            if t is None:
                t = last[0]
            else:
                last[0] = t
            if t is None or (low is not None and t < low) or (high is not None and t >= high):
                return False
        if by_offset:
            if offset is None or (start_offset is not None and offset < start_offset) or \
                    (end_offset is not None and offset >= end_offset):
                return False
        return True

    return test
