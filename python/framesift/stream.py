"""A stream handle: bytes pushed in pieces of any size, frames taken as they
are cut.

    >>> with framesift.Stream() as s:
    ...     for piece in pieces:
    ...         s.push(piece)
    ...         for f in s.frames():
    ...             print(f.offset, f.kind, f.frame_length)

A frame that straddles two pushes is cut once its last byte is in; what is not
yet a whole frame is carried to the next push (:meth:`Stream.remain`). No frame
is lost whatever the pattern of calls: :meth:`Stream.frames` gives every frame
cut since its last call, so pushing many pieces and taking the frames once
gives the same frames as taking them after each push. (The library holds the
frames of a push only until the next one: a push first copies the frames not
taken yet, with their payloads, into the stream object.) A stream cannot be
told that it ended: its last frame may wait for bytes that never come. For a
whole file use :func:`framesift.open`, whose parse ends there.
"""

from __future__ import annotations

import collections
import ctypes
from typing import Deque, Iterable, Iterator, Optional, Union

from ._handle import Handle, HandleOwner, create_stream
from .errors import NotReady, check, error
from .frame import Frame, kind_filter

Buffer = Union[bytes, bytearray, memoryview]
_MAX_PUSH = 1 << 30  # the library takes a signed 32-bit length


class Stream(HandleOwner):
    """A stream handle of the library (``FSX_CreateStream``); close it, or use
    it in a ``with`` block, to destroy it.

    ``buffer_size``: capacity of the handle's stream buffer, which holds frames
    that straddle two pushes (0: 1,572,864 bytes); frames of at least that size
    are reported with lengths 0 and the length flag.
    """

    def __init__(self, buffer_size: int = 0) -> None:
        self._handle = Handle(create_stream(buffer_size), "stream")
        self._data: Optional[object] = None  # holds the piece the frames may point into
        self._pending: Deque[Frame] = collections.deque()  # frames of earlier pushes not taken yet, payloads copied
        self.pushed = 0  #: bytes pushed so far

    def __enter__(self) -> "Stream":
        return self

    def _closed(self) -> None:
        self._data = None
        self._pending.clear()

    def push(self, data: Buffer) -> None:
        """Pushes bytes. The frames of earlier pushes not taken yet are kept
        (their payloads copied) for the next :meth:`frames`; the views handed
        out are released.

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
            self._pending += h.frames(None, False)
            address, holder = _address(piece, n)
            h.invalidate()
            try:
                carried = h.remain()
            except NotReady:  # no format yet
                carried = b""
            h.locator.piece(address, n, self.pushed, piece, carried, _view(holder, n))
            self._data = holder  # held (and, for a bytearray, kept from resizing) until the next push
            result = h.lib.FSX_InputData(value, address, n)
            self.pushed += n
            if result == -20:
                h.locator.skip(self.pushed)
                raise error(result, "FSX_InputData", "the bytes were dropped")
            if result == -1:  # out of memory: the handle forgot the stream
                h.forget_format()
            check(result, "FSX_InputData")

    def frames(self, kind: Union[None, str, Iterable[str]] = None, view: bool = False) -> Iterator[Frame]:
        """Every frame cut since the last call, in the order they were cut (of
        the kinds asked for: the others are passed over), with payloads as in
        :meth:`Recording.frames`. Frames of pushes before the last one hold
        copies of their payloads (memoryviews of the copies with
        ``view=True``)."""
        return self._frames(kind_filter(kind), kind, view)

    def _frames(self, want, kind: Union[None, str, Iterable[str]], view: bool) -> Iterator[Frame]:
        pending = self._pending
        while pending:
            f = pending.popleft()  # taken, should the loop stop here
            if want is None or want(f.media_type, f.sub_type):
                yield f._replace(payload=memoryview(f.payload)) if view and f.payload is not None else f
        yield from self._handle.frames(kind, view, owner=self)

    def remain(self) -> bytes:
        """The bytes carried to the next push (a tail that is not yet a whole frame)."""
        return self._handle.remain()

    def frame_count(self, kind: str = "video") -> int:
        """Frames waiting: ``"audio"``, or ``"video"`` (every frame that is not audio)."""
        audio = kind == "audio"
        kept = sum((f.media_type == 2) == audio for f in self._pending)
        return kept + check(self._handle.lib.FSX_GetFrameCount(self._handle.value, 2 if audio else 0),
                            "FSX_GetFrameCount")

    def clear(self) -> None:
        """Drops carried bytes and waiting frames; the format stays (NotReady before one is known)."""
        self._handle.invalidate()
        check(self._handle.lib.FSX_ClearBuffer(self._handle.value), "FSX_ClearBuffer")
        self._pending.clear()

    def reset(self, mode: int = 0) -> None:
        """Mode 0 forgets the format; mode 2 keeps carried bytes and frames; others drop them."""
        if mode == 2:
            self._pending += self._handle.frames(None, False)
        else:
            self._pending.clear()
        self._handle.invalidate()
        if mode == 0:
            self._handle.forget_format()
        self._handle.lib.FSX_Reset(self._handle.value, mode)

    def set_error_mode(self, mode: int) -> None:
        """The error mode (0, 1 or 2; default 2) for the next format detected."""
        self._handle.lib.FSX_EnableError(self._handle.value, mode)

    @property
    def last_error(self) -> int:
        """The handle's last recorded result (FSX_GetLastError)."""
        return self._handle.lib.FSX_GetLastError(self._handle.value)


def _view(holder: object, n: int) -> Optional[memoryview]:
    """The piece's bytes as a read-only view, to slice payloads from."""
    try:
        view = memoryview(holder).cast("B").toreadonly()  # type: ignore[arg-type]
    except TypeError:
        return None
    return view if view.nbytes == n else None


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
