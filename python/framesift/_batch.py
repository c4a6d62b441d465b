"""Records taken from a handle a batch at a time.

A frame loop calls ``FSX_GetMediaFrame`` once per frame; here ``starmap``
makes the calls of a whole batch from C, each with arguments made
beforehand (the handle and a pointer into one array of records), and the
fields the loops need are read for the whole batch at once, as columns
(strided views of the array), so that the per-frame work runs in C-level
built-ins. A loop's first batch is small
(the frames' placing learns from it where the library's copy of the file
lies), the others :data:`CAPACITY`, none more than the library's counts
hold. One array serves every handle of a thread: a batch is taken and read
before the loop hands out its first frame.
"""

from __future__ import annotations

import ctypes
import struct
import sys
import threading
from collections import Counter
from itertools import islice, repeat, starmap
from typing import Callable, Iterable, List, Tuple

from . import _records as r

CAPACITY = 1024
FIRST = 16  # the first batch of a loop: enough for the placing of frames to trust the file's address

_unpack = struct.Struct(r.FRAME_FORMAT).unpack_from
_pair = struct.Struct("=II").unpack


def _kind_of(word: int) -> Tuple[int, int]:
    """(media type, sub type) of the record's first 64-bit word."""
    return _pair(word.to_bytes(8, sys.byteorder))  # type: ignore[return-value]


_WORD = {1: "B", 2: "H", 4: "I", ctypes.sizeof(ctypes.c_void_p): "P"}
_SIGNED = {"Timestamp"}


class RecordBatch:
    """An array of :data:`CAPACITY` records and the columns of the first ``count``."""

    def __init__(self) -> None:
        size = r.SIZE
        self.array = (r.FrameInfo * CAPACITY)()
        self.refs = [ctypes.byref(self.array, i * size) for i in range(CAPACITY)]
        self.slices = [slice(i * size, (i + 1) * size) for i in range(CAPACITY)]
        self.bytes = memoryview(self.array).cast("B")
        self._words = self.bytes.cast("I")  # (for span where records are no multiple of 8 bytes)
        self._quads = self.bytes.cast("Q") if size % 8 == 0 else None
        self._kinds = self._quads if r.AT["SubType"] == 4 else None  # MediaType and SubType in one word
        self.count = 0
        self.busy = False
        # name -> (view, first item, step): a field of record i is view[first + i * step].
        self._columns = {}
        for name, kind in r.FrameInfo._fields_:
            width = ctypes.sizeof(kind)
            code = "i" if name in _SIGNED else _WORD[width]
            at = r.AT[name]
            assert at % width == 0 and size % width == 0, name
            self._columns[name] = (self.bytes.cast(code), at // width, size // width)

    def calls(self, handle: object, n: int, made: List[tuple]) -> List[tuple]:
        """The argument tuples of n calls on handle (c_void_p.from_param),
        record by record: made (those made before for the handle) extended."""
        if len(made) < n:
            made += zip(repeat(handle, n - len(made)), self.refs[len(made):n])
        return made

    def fill(self, get: Callable[..., int], calls: List[tuple], n: int) -> int:
        """Takes up to n records with get (the held FSX_GetMediaFrame) and
        the argument tuples calls (see calls()); answers the library's answer
        that ended the batch (0 when n were taken), the batch holding
        ``count`` records."""
        results = list(starmap(get, islice(calls, n)))
        if not results[-1] and not any(results):
            self.count = n
            return 0
        self.count = next(i for i, answer in enumerate(results) if answer)
        return results[self.count]

    def column(self, name: str) -> List[int]:
        """The field ``name`` (the C record's) of every record, as a list."""
        view, first, step = self._columns[name]
        return view[first:first + step * self.count:step].tolist()

    def kinds(self, media: List[int]) -> Iterable[Tuple[Tuple[int, int], int]]:
        """((media type, sub type), records) for each kind among the records
        (media: their media types)."""
        if self._kinds is None:
            return Counter(zip(media, self.column("SubType"))).items()
        step = r.SIZE // 8
        keys = self._kinds[:step * self.count:step].tolist()  # MediaType and SubType in one word
        *others, last = set(keys)
        found = [(_kind_of(key), keys.count(key)) for key in others]
        found.append((_kind_of(last), self.count - sum(n for _, n in found)))  # the last kind: the rest
        return found

    def span(self, start: int, end: int) -> List[List[int]]:
        """The words (64-bit where records are a multiple of 8 bytes, else
        32-bit) that cover bytes start..end of every record, a list each."""
        if self._quads is not None:
            view, width = self._quads, 8
        else:
            view, width = self._words, 4
        step = r.SIZE // width
        return [view[at:at + step * self.count:step].tolist() for at in range(start // width, -(-end // width))]

    def fields(self, i: int) -> tuple:
        """Record i's fields, as _records.FRAME_FORMAT unpacks them."""
        return _unpack(self.bytes, i * r.SIZE)

    def records(self) -> Tuple[bytes, List[slice]]:
        """The records' bytes, and where each one's lie in them."""
        return self.bytes[:self.count * r.SIZE].tobytes(), self.slices[:self.count]

    def info(self, i: int) -> r.FrameInfo:
        """Record i, in place (for the library's calls that read a record)."""
        return self.array[i]


_local = threading.local()


def acquire() -> RecordBatch:
    """The thread's batch, or a new one while it is in use (a loop started
    inside another's batch, by a signal handler)."""
    batch = getattr(_local, "batch", None)
    if batch is None:
        batch = _local.batch = RecordBatch()
    if batch.busy:
        return RecordBatch()
    batch.busy = True
    return batch


def release(batch: RecordBatch) -> None:
    batch.busy = False
