"""The library's file index: key frames (or every frame) with their offsets.

    >>> with framesift.open("samples/startcode-clean.sc") as rec:
    ...     keys = rec.index()
    >>> [(e.offset, e.frame_number, e.length) for e in keys][:2]
    [(0, 1, 2516), (8288, 11, 2566)]
"""

from __future__ import annotations

import ctypes
import datetime
from dataclasses import dataclass
from typing import List, Optional

from . import _records as r
from .errors import check


def unpack_time(packed: int) -> Optional[datetime.datetime]:
    """A packed date-time (second, minute, hour, day, month, year - 2000 in 6, 6,
    5, 5, 4 and 6 bits from bit 0) as a naive local datetime; None for 0 or an
    impossible date."""
    if not packed:
        return None
    try:
        return datetime.datetime(2000 + (packed >> 26), (packed >> 22) & 0xF, (packed >> 17) & 0x1F,
                                 (packed >> 12) & 0x1F, (packed >> 6) & 0x3F, packed & 0x3F)
    except ValueError:
        return None


@dataclass(frozen=True)
class IndexEntry:
    """One entry of the index (``FSX_IndexRecord``).

    ``rate`` is the record's IFrameRate: a key frame's frame rate, and in an
    index of every frame a kind mark for the others (0 predicted video, negative
    audio and auxiliary data). ``date_time`` is the packed date-time.
    """

    offset: int
    frame_number: int
    length: int
    rate: int
    date_time: int

    @property
    def time(self) -> Optional[datetime.datetime]:
        return unpack_time(self.date_time)


def build(lib: ctypes.CDLL, handle: int, every_frame: bool, timeout: Optional[float]) -> List[IndexEntry]:
    """Builds the index of a file handle and reads it whole."""
    wait = None
    if timeout is not None:
        whole = int(timeout)
        wait = ctypes.byref(r.Timeout(whole, int(round((timeout - whole) * 1e6))))
    count = check(lib.FSX_CreateFileIndexEx(handle, wait, 1 if every_frame else 0), "FSX_CreateFileIndexEx")
    record = r.IndexRecord()
    entries = []
    for position in range(count):
        check(lib.FSX_GetIndexByOffset(handle, position, ctypes.byref(record)), "FSX_GetIndexByOffset")
        entries.append(IndexEntry(record.offset, record.frameNumber, record.length, record.IFrameRate,
                                  record.dateTime))
    return entries
