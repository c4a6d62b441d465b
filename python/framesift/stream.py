"""A stream handle: bytes pushed in pieces of any size, frames taken as they
are cut.

    >>> with framesift.Stream() as s:
    ...     for piece in pieces:
    ...         s.push(piece)
    ...         for f in s.frames():
    ...             print(f.offset, f.kind, f.frame_length)

A frame that straddles two pushes is cut once its last byte is in; what is not
yet a whole frame is carried to the next push (:meth:`Stream.remain`). A stream
cannot be told that it ended: its last frame may wait for bytes that never
come. For a whole file use :func:`framesift.open`, whose parse ends there.
"""

from __future__ import annotations

import ctypes
from typing import Iterable, Iterator, Optional, Union

from ._handle import Handle, create_stream
from .errors import NotReady, check, error
from .frame import Frame
from .recording import _owned

Buffer = Union[bytes, bytearray, memoryview]
_MAX_PUSH = 1 << 30  # the library takes a signed 32-bit length


class Stream:
    """A stream handle of the library (``FSX_CreateStream``); close it, or use
    it in a ``with`` block, to destroy it.

    ``buffer_size``: capacity of the handle's stream buffer, which holds frames
    that straddle two pushes (0: 1,572,864 bytes); frames of at least that size
    are reported with lengths 0 and the length flag.
    """

    def __init__(self, buffer_size: int = 0) -> None:
        self._handle = Handle(create_stream(buffer_size), "stream")
        self._data: Optional[object] = None  # holds the piece the frames may point into
        self.pushed = 0  #: bytes pushed so far

    def __enter__(self) -> "Stream":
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
        self._data = None

    def push(self, data: Buffer) -> int:
        """Pushes bytes; answers their count. Frames not taken yet are dropped and
        the views handed out are released.

        Raises FormatNotRecognised (-20) while no format is recognised in the
        bytes pushed (they are dropped; the next push is scanned again).
        """
        h = self._handle
        value = h.value
        whole = memoryview(data).cast("B")
        total = whole.nbytes
        for done in range(0, total, _MAX_PUSH):
            piece = data if total <= _MAX_PUSH else whole[done:done + _MAX_PUSH]
            n = min(total - done, _MAX_PUSH)
            address, holder = _address(piece, n)
            h.invalidate()
            try:
                carried = h.remain()
            except NotReady:  # no format yet
                carried = b""
            h.locator.piece(address, n, self.pushed, piece, carried)
            self._data = holder  # held (and, for a bytearray, kept from resizing) until the next push
            result = h.lib.FSX_InputData(value, address, n)
            self.pushed += n
            if result == -20:
                h.locator.skip(self.pushed)
                raise error(result, "FSX_InputData", "the bytes were dropped")
            check(result, "FSX_InputData")
        return total

    def frames(self, kind: Union[None, str, Iterable[str]] = None, view: bool = False) -> Iterator[Frame]:
        """The frames waiting, in the order they were cut: see :meth:`Recording.frames`."""
        return _owned(self, self._handle.frames(kind, view))

    def remain(self) -> bytes:
        """The bytes carried to the next push (a tail that is not yet a whole frame)."""
        return self._handle.remain()

    def frame_count(self, kind: str = "video") -> int:
        """Frames waiting: ``"audio"``, or ``"video"`` (every frame that is not audio)."""
        return check(self._handle.lib.FSX_GetFrameCount(self._handle.value, 2 if kind == "audio" else 0),
                     "FSX_GetFrameCount")

    def clear(self) -> None:
        """Drops carried bytes and waiting frames; the format stays (NotReady before one is known)."""
        self._handle.invalidate()
        check(self._handle.lib.FSX_ClearBuffer(self._handle.value), "FSX_ClearBuffer")

    def reset(self, mode: int = 0) -> None:
        """Mode 0 forgets the format; mode 2 keeps carried bytes and frames; others drop them."""
        self._handle.invalidate()
        self._handle.lib.FSX_Reset(self._handle.value, mode)

    def set_error_mode(self, mode: int) -> None:
        """The error mode (0, 1 or 2; default 2) for the next format detected."""
        self._handle.lib.FSX_EnableError(self._handle.value, mode)

    @property
    def last_error(self) -> int:
        """The handle's last recorded result (FSX_GetLastError)."""
        return self._handle.lib.FSX_GetLastError(self._handle.value)


def _address(piece: Buffer, n: int):
    """The address of a piece's n bytes, and the object that holds them there."""
    if isinstance(piece, bytes):
        return ctypes.cast(ctypes.c_char_p(piece), ctypes.c_void_p).value or 0, piece
    try:
        array = (ctypes.c_char * n).from_buffer(piece)
        return ctypes.addressof(array), array
    except TypeError:  # read-only memory that is not bytes: a copy
        copy = bytes(piece)
        return ctypes.cast(ctypes.c_char_p(copy), ctypes.c_void_p).value or 0, copy
