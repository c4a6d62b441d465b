"""Reading a recording to its end by pushes, the one way the ``framesift``
tool, framesift-media and the GStreamer element read one (their host
library's FrameFeed): the bytes go to the library in pieces as they come,
and the end of the data ends the stream.

Until the library knows the format, pieces are gathered to at least
:data:`FIRST_PIECE` bytes, so that detection sees as much of the stream
whatever the pieces the source gives; bytes in which it recognises no format
are dropped and noted. A stream handle cannot be told that the stream
ended, so the handle is a file handle of a scratch file: the bytes it still
carries at the end (a frame waiting for bytes that will not come) become
that file, which the same handle parses as a whole file, keeping what it
learnt of the stream, so that the last frames come out as in a parse of the
whole recording. What it still carries after that is a frame cut off at
the end.
"""

from __future__ import annotations

import ctypes
import os
import tempfile
from typing import Callable, List, Tuple

from ._handle import Handle, create_file
from .container import PROGRAM_STREAM, PsStreams
from .errors import FramesiftError, NotReady, check

#: Bytes read and pushed at a time (the tool's piece).
PIECE = 4 << 20
#: Bytes pushed at once while the format is not known: the most the
#: library's detection looks at in one piece.
FIRST_PIECE = 64 << 10


class Scratch:
    """A file for the library to parse by name: in memory where the system
    has such files, else in the temporary folder."""

    def __init__(self) -> None:
        self._remove = False
        if hasattr(os, "memfd_create") and os.path.isdir("/proc/self/fd"):
            self.fd = os.memfd_create("framesift-end", os.MFD_CLOEXEC)
            self.name = f"/proc/self/fd/{self.fd}"
        else:
            self.fd, self.name = tempfile.mkstemp(prefix="framesift-end-")
            self._remove = True

    def fill(self, data: bytes) -> None:
        os.ftruncate(self.fd, 0)
        os.lseek(self.fd, 0, os.SEEK_SET)
        view = memoryview(data)
        while view:
            view = view[os.write(self.fd, view):]

    def close(self) -> None:
        os.close(self.fd)
        if self._remove:
            os.unlink(self.name)


class Feed:
    """One handle reading a recording pushed in pieces. ``take(handle)`` is
    called after each push and at the end, while the frames waiting on the
    handle (and the bytes they point into) are valid."""

    def __init__(self, take: Callable[[Handle], None], stream_type: Callable[[], int] = lambda: 0) -> None:
        self._take = take
        self._stream_type = stream_type  # as the frames taken so far tell it
        self._scratch = Scratch()
        self.handle = Handle(create_file(self._scratch.name), "pushed recording")
        self.read = 0  # bytes pushed
        self.recognised = False
        self.dropped: List[Tuple[int, int]] = []  # (offset, length) of bytes with no format
        self.tail: Tuple[int, int] = (0, 0)  # (offset, length) carried at the end: a frame cut off
        self.streams = PsStreams()  # fed while the input may be a program stream
        self._gather = b""

    def push(self, piece: bytes) -> None:
        if not self.recognised:
            self._gather += piece
            if len(self._gather) < FIRST_PIECE:
                return
            piece, self._gather = self._gather, b""
        self._push(piece)

    def _push(self, piece: bytes) -> None:
        h = self.handle
        if self._stream_type() in (0, PROGRAM_STREAM):
            self.streams.feed(piece)
        try:
            carried = h.remain()
        except NotReady:
            carried = b""
        h.invalidate()
        address = ctypes.cast(ctypes.c_char_p(piece), ctypes.c_void_p).value or 0
        h.locator.piece(address, len(piece), self.read, piece, carried, memoryview(piece))
        result = h.lib.FSX_InputData(h.value, address, len(piece))
        self.read += len(piece)
        if result == -20:
            self.dropped.append((self.read - len(piece), len(piece)))
            h.locator.skip(self.read)
            return
        check(result, "FSX_InputData")
        self.recognised = True
        self._take(h)

    def finish(self) -> None:
        """The end of the data. FormatNotRecognised (or EmptyInput) when no
        byte held a format."""
        if self._gather:
            piece, self._gather = self._gather, b""
            self._push(piece)
        if not self.recognised:
            raise FramesiftError(-20 if self.read else -12, "FSX_InputData")
        h = self.handle
        carried = h.remain()
        if carried:
            self._scratch.fill(carried)
            h.invalidate()
            if h.lib.FSX_ParseFile(h.value) == 0:
                h.locator.mapped_file(carried, len(carried), self.read - len(carried))
                self._take(h)
                carried = b""
        if carried:
            self.tail = (self.read - len(carried), len(carried))

    def close(self) -> None:
        self.handle.close()
        self._scratch.close()


def read_to_end(source, take: Callable[[Handle], None], head: bytes = b"",
                stream_type: Callable[[], int] = lambda: 0) -> Feed:
    """Pushes the bytes of a file-like source (after head, its first bytes
    read already) through a Feed to their end; answers the Feed, closed."""
    feed = Feed(take, stream_type)
    try:
        while True:
            piece = head + source.read(PIECE - len(head))
            head = b""
            if not piece:
                break
            feed.push(piece)
        feed.finish()
    finally:
        feed.close()
    return feed
