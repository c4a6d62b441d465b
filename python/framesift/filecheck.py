"""Opening a recording file as ``framesift`` opens one: refused at once when it
is missing, a folder, not readable, or no regular file (a FIFO is never
waited on, whether a writer holds it open or not), and refused when the
library recognises no format in its first 128 KiB."""

from __future__ import annotations

import errno
import io
import os
import stat
from typing import BinaryIO, Optional, Tuple

from .errors import FormatNotRecognised, FramesiftError, IsAFolder, NotAFile, refused

#: Bytes of a file's beginning in which the library must recognise a format
#: (the tool's rule for files of an archive).
HEAD_BYTES = 128 * 1024

_NONBLOCK = getattr(os, "O_NONBLOCK", 0)
_BINARY = getattr(os, "O_BINARY", 0)
_CLOEXEC = getattr(os, "O_CLOEXEC", 0)


def _kind(mode: int) -> Optional[str]:
    """What a file that is not regular is, in the tool's words (None: regular)."""
    if stat.S_ISREG(mode):
        return None
    if stat.S_ISFIFO(mode):
        return "a FIFO"
    if stat.S_ISSOCK(mode):
        return "a socket"
    return "a device"


def _refuse_mode(mode: int, path: str, operation: str = "FSX_CreateFile", code: int = -13) -> None:
    if stat.S_ISDIR(mode):
        raise IsAFolder(errno.EISDIR, path, "cannot read: is a directory", operation, code)
    kind = _kind(mode)
    if kind:
        raise NotAFile(errno.EINVAL, path, f"cannot read: is {kind}, not a regular file", operation, code)


def regular_file(path: str, operation: str, code: int) -> None:
    """Refuses (FileRefused, with the code the library would answer) a path
    that is no readable regular file, without opening it: the library waits
    on a FIFO it opens."""
    try:
        _refuse_mode(os.stat(path).st_mode, path, operation, code)
        if not os.access(path, os.R_OK):
            raise PermissionError(errno.EACCES, os.strerror(errno.EACCES), path)
    except OSError as e:
        if isinstance(e, FramesiftError):
            raise
        raise refused(e, path, operation, code) from None


def open_file(path: str) -> BinaryIO:
    """The regular file at path, open for reading; FileRefused otherwise."""
    try:
        _refuse_mode(os.stat(path).st_mode, path)
        # Without waiting, should a FIFO have taken the file's place since.
        fd = os.open(path, os.O_RDONLY | _NONBLOCK | _BINARY | _CLOEXEC)
    except OSError as e:
        if isinstance(e, FramesiftError):
            raise
        raise refused(e, path) from None
    try:
        _refuse_mode(os.fstat(fd).st_mode, path)
        if _NONBLOCK:
            os.set_blocking(fd, True)
    except BaseException:
        os.close(fd)
        raise
    return io.open(fd, "rb")


def head_problem(head: bytes) -> Optional[str]:
    """None when the library recognises a format in a file's first bytes,
    else why not ("empty input", "format not recognised")."""
    if not head:
        return "empty input"
    from .stream import Stream

    with Stream(65536) as probe:
        try:
            probe.push(head)
        except FramesiftError as e:
            if e.code == -20:
                return "format not recognised"
            raise
    return None


def open_recording(path: str) -> Tuple[BinaryIO, int, bytes]:
    """The file open for reading, its size and its first bytes, once they show
    a format; FileRefused, FormatNotRecognised (-20), or FramesiftError -12 for
    an empty file."""
    f = open_file(path)
    try:
        head = f.read(HEAD_BYTES)
        problem = head_problem(head)
        if problem == "empty input":
            raise FramesiftError(-12, "FSX_CreateFile", f"{path}: empty input")
        if problem:
            raise FormatNotRecognised(-20, "FSX_InputData", f"{path}: no format in the first {HEAD_BYTES // 1024} KiB")
        return f, os.fstat(f.fileno()).st_size, head
    except BaseException:
        f.close()
        raise
