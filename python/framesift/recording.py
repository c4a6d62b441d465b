"""A recorded file: its frames (the library's parse of the whole file), its
summary, its index and its walk. A recording is a collection of its frames.

    >>> with framesift.open("samples/jxmf-clean.jxmf") as rec:
    ...     for f in rec.frames(kind="video"):
    ...         print(f.offset, f.kind, f.width, f.height, len(f.payload))
    ...     print(len(rec), rec.info["time"])
    0 key 352 288 3000
    3048 predicted 0 0 600
    ...
"""

from __future__ import annotations

import mmap
import os
from typing import Any, Callable, Dict, Iterable, Iterator, List, Optional, Union

from . import index as _index, timerange as _range, walk as _walk
from ._handle import Handle, HandleOwner, create_file
from .container import PROGRAM_STREAM, ContainerReading, ElapsedClock, PsStreams
from .errors import check
from .filecheck import open_recording
from .frame import Frame, kind_filter
from .index import IndexEntry
from .info import info_json
from .summary import Summary, is_avi
from .walk import WalkPosition, WalkStep

PathLike = Union[str, "os.PathLike[str]"]


class Recording(HandleOwner):
    """A file handle of the library for one recording. Use it in a ``with``
    block, or call :meth:`close`, to destroy the handle.

    ``for frame in rec`` takes every frame (as :meth:`frames` does),
    ``len(rec)`` counts them, ``rec.info`` is the summary ``framesift info
    --json`` prints.

    Raises, before the library sees the file: FileMissing (a
    FileNotFoundError), IsAFolder (an IsADirectoryError), NoPermission (a
    PermissionError), NotAFile (a FIFO, device or socket: refused at once,
    never waited on); FormatNotRecognised (-20) when the library recognises no
    format in the file's first 128 KiB, FramesiftError -12 for an empty file.
    All are FramesiftErrors.
    """

    def __init__(self, path: PathLike) -> None:
        self.path = os.fspath(path)
        self._file, self.size, head = open_recording(self.path)
        self.avi = is_avi(head)
        self._mapped: Optional[mmap.mmap] = None
        self._info: Optional[Dict[str, Any]] = None
        try:
            self._handle = Handle(create_file(self.path), f"recording {self.path}")
        except BaseException:
            self._file.close()
            raise

    def __enter__(self) -> "Recording":
        return self

    def _closed(self) -> None:
        if self._mapped is not None:
            self._mapped.close()
            self._mapped = None
        if self._file is not None:
            self._file.close()
            self._file = None  # type: ignore[assignment]

    def __iter__(self) -> Iterator[Frame]:
        return self.frames()

    def __len__(self) -> int:
        """The number of frames (of every kind) the library cuts from the file."""
        return self.info["frames"]["total"]

    @property
    def info(self) -> Dict[str, Any]:
        """The summary ``framesift info --json`` prints for the file: format,
        counts by media and kind, codecs, sizes, rates, time span, damage. Made
        once, on a handle of its own (frame loops of this recording go on)."""
        if self._info is None:
            self._info = info_json(self.path, self.size, self._summarize(own=False, container=True))
        return self._info

    def frames(self, kind: Union[None, str, Iterable[str]] = None, view: bool = False,
               start_time: _range.Time = None, end_time: _range.Time = None,
               start_offset: Optional[int] = None, end_offset: Optional[int] = None) -> Iterator[Frame]:
        """Every frame of the file in the order the library cuts them.

        Each call parses the file again (``FSX_ParseFile``), which ends the
        loops of earlier calls. ``kind``: one of, or a collection of, video,
        audio, key, aux, damaged (and the finer kinds predicted, bidirectional,
        ivs, text, jpeg, bmp). ``view=True``: payloads as memoryviews valid until
        the next frame is taken (see :mod:`framesift.frame`).

        ``start_time``/``end_time``: the frames from a time on and before a time,
        each a ``datetime`` (local, as the frames show it) or seconds from the
        start (see :mod:`framesift.timerange`); ``start_offset``/``end_offset``:
        the frames that begin at or after an offset of the file and before
        another.
        """
        keep = _range.keep(start_time, end_time, start_offset, end_offset, self._clock)
        if keep is not None and kind is not None:
            # The range's clock sees every frame, the kinds asked for after it.
            want, inner = kind_filter(kind), keep
            keep = lambda v, offset: inner(v, offset) and want(v[0], v[1])  # noqa: E731
            kind = None
        self._parse(self._handle)
        return self._handle.frames(kind, view, keep=keep, owner=self)

    def _parse(self, h: Handle) -> None:
        h.invalidate()
        h.forget_format()  # (the name may lead to another file by now)
        if h.generation > 1:
            # Parsed before: the handle forgets the stream (the running frame
            # count of formats without one goes on across parses otherwise).
            h.lib.FSX_Reset(h.value, 0)
        check(h.lib.FSX_ParseFile(h.value), "FSX_ParseFile", self.path)
        # The file's bytes, to place frames in the library's copy of it.
        if self._mapped is None:
            self._mapped = mmap.mmap(self._file.fileno(), 0, access=mmap.ACCESS_READ)
        h.locator.mapped_file(self._mapped, len(self._mapped))

    def _clock(self) -> ElapsedClock:
        """The seconds from the start of each frame in turn, once parsed."""
        return ElapsedClock(ContainerReading(self._mapped, self.avi))

    def _summarize(self, own: bool, container: bool = False) -> Summary:
        """The summary of every frame, on the recording's handle (own) or on a
        handle of its own; container: with the tool's reading of the
        container, for info."""
        h = self._handle if own else Handle(create_file(self.path), f"summary of {self.path}")
        try:
            self._parse(h)
            summary = Summary(self.avi, ContainerReading(self._mapped, self.avi) if container else None)
            summary.take(h)
            if summary.stream_type == PROGRAM_STREAM:
                summary.streams_not_cut(PsStreams.of_file(self._mapped))
        finally:
            if not own:
                h.close()
        return summary

    def index(self, every_frame: bool = False, timeout: Optional[float] = None) -> List[IndexEntry]:
        """The library's index of the file: its key frames, or every frame.

        The build runs on the library's worker thread; ``timeout`` (seconds)
        bounds the wait: IndexTimeout (-15) then, and the build goes on (call
        again to wait again). A file of no indexed format gives an empty list.
        """
        h = self._handle
        return _index.build(h.lib, h.value, every_frame, timeout)

    def walk(self, start: int = 0) -> List[WalkStep]:
        """The library's frame-by-frame walk of the file: see :func:`framesift.walk`."""
        return _walk.walk(self.path, start)

    def walk_each(self, callback: Callable[[Optional[Frame], WalkPosition], object], start: int = 0,
                  view: bool = False) -> bool:
        """The walk with a callback per frame: see :func:`framesift.walk_each`."""
        return _walk.walk_each(self.path, callback, start, view)

    def __repr__(self) -> str:
        return f"Recording({self.path!r}{', closed' if self.closed else ''})"


def open(path: PathLike) -> Recording:  # noqa: A001 - the package's entry point
    """Opens a recording: ``with framesift.open(path) as rec: ...``.

    Raises FileMissing, IsAFolder, NoPermission, NotAFile (each an OSError of
    the kind Python users expect, and a FramesiftError), FormatNotRecognised
    when the file's first 128 KiB hold no format the library knows.
    """
    return Recording(path)
