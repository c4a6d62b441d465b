"""Recordings named by fsspec URLs: ``http://``, ``file://``, ``memory://``
and any filesystem fsspec knows (``s3://`` through s3fs, untested here).

The bytes are read through fsspec and pushed to the library in pieces, as
the ``framesift`` tool reads a file: a file handle of a scratch file takes
the pieces, and at the end the bytes it still carries become that file,
which the same handle parses whole, so the last frames come out as in a
parse of the whole file. No worker needs the file under a path of its own.

fsspec is needed only for URLs (Debian's ``python3-fsspec``; ``http://``
also needs ``python3-aiohttp`` and ``python3-requests``).
"""

from __future__ import annotations

import ctypes
import os
import re
import tempfile
from typing import List, Optional, Tuple

from ._handle import Handle, create_file
from .errors import FramesiftError, NotReady, check
from .container import PROGRAM_STREAM, PsStreams
from .filecheck import HEAD_BYTES, head_problem
from .summary import Summary, is_avi

#: Bytes read and pushed at a time (the tool's piece).
PIECE = 4 << 20
_URL = re.compile(r"^[A-Za-z][A-Za-z0-9+.\-]*://")


def is_url(path: str) -> bool:
    return bool(_URL.match(path))


def in_this_process(path: str) -> bool:
    """Whether the URL's files exist in this process only (``memory://``)."""
    return path.startswith("memory://")


def _fsspec():
    try:
        import fsspec
    except ImportError as e:
        raise ImportError("URLs need fsspec: apt-get install python3-fsspec (and python3-aiohttp "
                          "python3-requests for http://), or pip install fsspec") from e
    return fsspec


def list_url(url: str) -> List[Tuple[str, Optional[str]]]:
    """(url, why it cannot be read or None): a folder becomes its files, sorted."""
    fs, root = _fsspec().core.url_to_fs(url)
    try:
        # An HTTP server's folder is a page of links, which only a final "/"
        # tells from a file (fsspec would read a file whole to find links).
        web = "http" in fs.protocol
        if root.endswith("/") if web else fs.isdir(root):
            return [(fs.unstrip_protocol(p), None) for p in sorted(fs.find(root))]
        if not fs.exists(root):
            return [(url, "cannot open: No such file or directory")]
    except OSError as e:
        return [(url, f"cannot open: {e.strerror or e}")]
    return [(url, None)]


class _Scratch:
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


def summarize_pushed(source, summary: Summary, head: bytes = b"") -> int:
    """Pushes the bytes of a file-like source (after head, its first bytes
    read already) and adds every frame to the summary; answers the bytes
    read. FormatNotRecognised when none of them holds a format."""
    scratch = _Scratch()
    h = Handle(create_file(scratch.name), "pushed recording")
    lib = h.lib
    read = 0
    recognised = False
    dropped: List[Tuple[int, int]] = []
    streams = PsStreams()  # fed while the input may be a program stream
    try:
        while True:
            piece = head + source.read(PIECE - len(head))
            head = b""
            if not piece:
                break
            if summary.stream_type in (0, PROGRAM_STREAM):
                streams.feed(piece)
            try:
                carried = h.remain()
            except NotReady:
                carried = b""
            h.invalidate()
            address = ctypes.cast(ctypes.c_char_p(piece), ctypes.c_void_p).value or 0
            h.locator.piece(address, len(piece), read, piece, carried, memoryview(piece))
            result = lib.FSX_InputData(h.value, address, len(piece))
            read += len(piece)
            if result == -20:
                dropped.append((read - len(piece), len(piece)))
                h.locator.skip(read)
                continue
            check(result, "FSX_InputData")
            recognised = True
            summary.take(h)
        if not recognised:
            raise FramesiftError(-20 if read else -12, "FSX_InputData")
        carried = h.remain()
        if carried:
            # The end of the data is the end of the stream: the carried bytes,
            # parsed as a whole file by the handle that knows the stream.
            scratch.fill(carried)
            h.invalidate()
            if lib.FSX_ParseFile(h.value) == 0:
                h.locator.mapped_file(carried, len(carried), read - len(carried))
                summary.take(h)
                carried = b""
        for offset, length in dropped:
            summary.unrecognised(offset, length)
        if carried:
            summary.tail(read - len(carried), len(carried))
        if summary.stream_type == PROGRAM_STREAM:
            summary.streams_not_cut(streams.not_cut)
    finally:
        h.close()
        scratch.close()
    return read


def scan_url(url: str):
    """The ScanResult of the file at an fsspec URL, read through fsspec."""
    from .scan import UNREADABLE, ScanResult, result_of

    fsspec = _fsspec()
    # Read from the start to the end: over HTTP without range requests.
    options = {"block_size": 0} if url.startswith(("http://", "https://")) else {}
    try:
        with fsspec.open(url, "rb", **options) as source:
            head = source.read(HEAD_BYTES)
            problem = head_problem(head)
            if problem:
                return ScanResult(url, UNREADABLE, problem)
            summary = Summary(is_avi(head))
            size = summarize_pushed(source, summary, head)
    except FramesiftError as e:
        why = {-20: "format not recognised", -12: "empty input"}.get(e.code, str(e))
        return ScanResult(url, UNREADABLE, why)
    except (OSError, ValueError) as e:
        return ScanResult(url, UNREADABLE, f"cannot open: {getattr(e, 'strerror', None) or e}")
    return result_of(url, size, summary)
