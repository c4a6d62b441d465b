"""Ranges of frames by time or by offset, for :meth:`Recording.frames`.

A time is a ``datetime`` (the local date and time the frames show) or a
number of seconds from the start, counted as ``framesift frames --json``
counts its ``elapsed``: from the first dated frame for formats with a wall
clock, and by the frame rate for formats whose frames carry no date (AVI
files and JXNK frames: video frame k at k / rate, every other frame at the
time of the video frame before it). A frame without a time of its own has
the time of the frame before it. Ranges include their start and leave out
their end.
"""

from __future__ import annotations

import datetime
from typing import Callable, Optional, Tuple, Union

from .frame import MEDIA_VIDEO

Time = Union[None, datetime.datetime, float, int]
_DEFAULT_RATE = 25


def has_wall_clock(stream_type: int, avi: bool) -> bool:
    """Whether the format's frames carry the recording's date and time."""
    return not avi and stream_type != 3


class Elapsed:
    """Seconds from the start of each record in turn (None: no time yet)."""

    def __init__(self, avi: bool) -> None:
        self.avi = avi
        self.wall_clock: Optional[bool] = None
        self.rate = 0
        self.frames = 0
        self.base = 0.0
        self.last: Optional[float] = None
        self.origin: Optional[int] = None

    def next(self, v: tuple) -> Optional[float]:
        if self.wall_clock is None:
            stream_type = v[2] if not self.avi and v[2] != 1 else 0
            self.wall_clock = has_wall_clock(stream_type, self.avi)
        if self.wall_clock:
            if v[15]:
                ms = v[21] * 1000 + v[22]
                if self.origin is None:
                    self.origin = ms
                self.last = (ms - self.origin) / 1000
            return self.last
        if v[0] != MEDIA_VIDEO:
            return self.last if self.last is not None else 0.0
        rate = v[8] or self.rate or _DEFAULT_RATE
        if rate != self.rate:
            if self.rate:
                self.base += self.frames / self.rate
            self.frames, self.rate = 0, rate
        self.last = round((self.base + self.frames / self.rate) * 1000) / 1000
        self.frames += 1
        return self.last


def _local(v: tuple) -> Optional[Tuple[int, ...]]:
    return (v[15], v[16], v[17], v[18], v[19], v[20], v[22] * 1000) if v[15] else None


def _key(t: datetime.datetime) -> Tuple[int, ...]:
    return (t.year, t.month, t.day, t.hour, t.minute, t.second, t.microsecond)


def keep(start_time: Time, end_time: Time, start_offset: Optional[int], end_offset: Optional[int],
         avi: bool) -> Optional[Callable[[tuple, Optional[int]], bool]]:
    """The test of (record fields, offset) for the ranges given; None for none."""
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
    clock = Elapsed(avi)
    last = [None]

    def test(v: tuple, offset: Optional[int]) -> bool:
        if by_time:
            t = _local(v) if dated else clock.next(v)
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
