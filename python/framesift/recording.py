"""A recorded file: its frames (the library's parse of the whole file), its
index and its walk.

    >>> with framesift.open("samples/jxmf-clean.jxmf") as rec:
    ...     for f in rec.frames(kind="video"):
    ...         print(f.offset, f.kind, f.width, f.height, len(f.payload))
    0 key 704 576 3000
    3048 predicted 0 0 600
    ...
"""

from __future__ import annotations

import io
import mmap
import os
from typing import Callable, Iterable, Iterator, List, Optional, Union

from . import index as _index, walk as _walk
from ._handle import Handle, create_file
from .errors import check
from .frame import Frame
from .index import IndexEntry
from .walk import WalkPosition, WalkStep


class Recording:
    """A file handle of the library for one recording. Use it in a ``with``
    block, or call :meth:`close`, to destroy the handle.

    Raises FramesiftError -13 when the file does not exist.
    """

    def __init__(self, path: Union[str, "os.PathLike[str]"]) -> None:
        self.path = os.fspath(path)
        self._handle = Handle(create_file(self.path), f"recording {self.path}")
        self._file: Optional[object] = None
        self._mapped: Optional[mmap.mmap] = None

    def __enter__(self) -> "Recording":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:
            pass

    @property
    def closed(self) -> bool:
        return self._handle.closed

    def close(self) -> None:
        """Destroys the handle; the views it handed out are released."""
        self._handle.close()
        if self._mapped is not None:
            self._mapped.close()
            self._mapped = None
        if self._file is not None:
            self._file.close()  # type: ignore[attr-defined]
            self._file = None

    def frames(self, kind: Union[None, str, Iterable[str]] = None, view: bool = False) -> Iterator[Frame]:
        """Every frame of the file in the order the library cuts them.

        Each call parses the file again (``FSX_ParseFile``), which ends the
        loops of earlier calls. ``kind``: one of, or a collection of, video,
        audio, key, aux, damaged (and the finer kinds predicted, bidirectional,
        ivs, text, jpeg, bmp). ``view=True``: payloads as memoryviews valid until
        the next frame is taken (see :mod:`framesift.frame`).

        Raises FramesiftError: -20 the format is not recognised, -12 an empty file.
        """
        self._parse()
        return _owned(self, self._handle.frames(kind, view))

    def _parse(self) -> None:
        h = self._handle
        h.invalidate()
        check(h.lib.FSX_ParseFile(h.value), "FSX_ParseFile", self.path)
        self._learn_offsets()

    def _learn_offsets(self) -> None:
        # The file's bytes, to place frames in the library's mapping of it.
        if self._mapped is None:
            self._file = io.open(self.path, "rb")
            size = os.fstat(self._file.fileno()).st_size  # type: ignore[attr-defined]
            if size == 0:
                self._handle.locator.mapped_file(b"", 0)
                return
            self._mapped = mmap.mmap(self._file.fileno(), 0, access=mmap.ACCESS_READ)  # type: ignore[attr-defined]
        self._handle.locator.cursor = 0
        self._handle.locator.mapped_file(self._mapped, len(self._mapped))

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


def _owned(owner: object, frames: Iterator[Frame]) -> Iterator[Frame]:
    """The frames, holding their owner (and so its handle) while they are taken."""
    for frame in frames:
        yield frame
    del owner


def open(path: Union[str, "os.PathLike[str]"]) -> Recording:  # noqa: A001 - the package's entry point
    """Opens a recording: ``with framesift.open(path) as rec: ...``."""
    return Recording(path)
