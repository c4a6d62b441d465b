"""Errors of the library as exceptions that carry its result code and meaning.

Every negative result of the C interface (and 1, "the file could not be
opened", from the file walk) is raised as a :class:`FramesiftError`, or one of
its subclasses, whose ``code`` is the number the library answered and whose
``meaning`` says what it means::

    >>> try:
    ...     framesift.open("missing.jxmf")
    ... except framesift.FramesiftError as e:
    ...     print(e.code, e.meaning)
    -13 bad argument: a required pointer is null, the named file does not exist ...

Files refused before the library sees them are also the ``OSError`` Python
users expect: a missing file :class:`FileMissing` (a ``FileNotFoundError``), a
folder :class:`IsAFolder` (``IsADirectoryError``), no permission
:class:`NoPermission` (``PermissionError``), a FIFO, device or socket
:class:`NotAFile`; each with code -13 and its ``cause`` in words.
"""

from __future__ import annotations

import errno as _errno
import os
from typing import Dict, Optional, Type

#: What each result code of the library means.
MEANINGS: Dict[int, str] = {
    1: "the file could not be opened",
    -1: "refused: missing output record, file name or callback, or not an IVS frame",
    -2: "the file holds a format that the file walk does not handle",
    -12: "the file could not be mapped (an empty file), or the index could not be opened",
    -13: "bad argument: a required pointer is null, the named file does not exist or cannot be "
    "opened, or an index position is out of range",
    -14: "the handle is a stream handle, but the operation needs a file handle",
    -15: "the wait for the index ended at its time-out (the build goes on)",
    -16: "not ready: the handle has no format yet, or its index is not built",
    -17: "the handle is not in the handle table (destroyed or never made)",
    -18: "the handle could not be created",
    -20: "the stream format was not recognised in the data given",
}


class FramesiftError(Exception):
    """A result code of the library that reports a failure.

    Attributes:
        code: the library's result code (negative, or 1 for a file the walk
            could not open).
        meaning: what the code means, in words.
        operation: the exported function that answered it, e.g. ``"FSX_ParseFile"``.
    """

    def __init__(self, code: int, operation: str = "", detail: str = "") -> None:
        self.code = code
        self.meaning = MEANINGS.get(code, "unknown result code")
        self.operation = operation
        text = f"{operation + ': ' if operation else ''}{code} ({self.meaning})"
        super().__init__(f"{text}: {detail}" if detail else text)


class FormatNotRecognised(FramesiftError):
    """-20: no format of the library was found in the bytes given (for a file:
    in its first 128 KiB, as ``framesift`` decides)."""


class FileRefused(FramesiftError, OSError):
    """A file the package refuses before the library opens it: it is missing,
    a folder, not readable, or no regular file (a FIFO, a device, a socket).
    Also the ``OSError`` a Python user expects (``errno``, ``strerror``,
    ``filename``), with the library's code for a file it cannot open: -13, or
    1 for the file walk.

    ``cause``: the refusal in the tool's words (``"cannot open: No such file or
    directory"``, ``"cannot read: is a directory"``, ``"cannot open: Permission
    denied"``, ``"cannot read: is a FIFO, not a regular file"``).
    """

    def __init__(self, number: int, path: str, cause: str, operation: str = "FSX_CreateFile", code: int = -13) -> None:
        OSError.__init__(self, number, os.strerror(number), path)
        self.code = code
        self.meaning = MEANINGS[code]
        self.operation = operation
        self.cause = cause
        self.args = (number, path, cause, operation, code)

    def __str__(self) -> str:
        return f"{self.filename}: {self.cause}"

    def __reduce__(self):
        return type(self), self.args


class FileMissing(FileRefused, FileNotFoundError):
    """The file does not exist."""


class IsAFolder(FileRefused, IsADirectoryError):
    """The path names a folder."""


class NoPermission(FileRefused, PermissionError):
    """The file (or a folder on its path) may not be read."""


class NotAFile(FileRefused):
    """Neither a regular file nor a folder: a FIFO, a device or a socket. A FIFO
    is refused at once, whether a writer holds it open or not (its bytes are a
    stream: push them to a :class:`framesift.Stream`)."""


class LibraryNotFound(FramesiftError, OSError):
    """The framesift shared library was not found where the package looks
    (``code`` is None: no function of it answered)."""

    def __init__(self, detail: str) -> None:
        OSError.__init__(self, detail)
        self.code = None  # type: ignore[assignment]
        self.meaning = "the framesift library was not found"
        self.operation = "load"


class HandleClosed(FramesiftError):
    """-17: the handle was closed (or the library no longer knows it)."""


class IndexTimeout(FramesiftError):
    """-15: the index was not built within the time-out; the build goes on."""


class NotReady(FramesiftError):
    """-16: the handle has no format yet, or its index is not built."""


_CLASSES: Dict[int, Type[FramesiftError]] = {
    -15: IndexTimeout,
    -16: NotReady,
    -17: HandleClosed,
    -20: FormatNotRecognised,
}


def refused(e: OSError, path: str, operation: str = "FSX_CreateFile", code: int = -13) -> FileRefused:
    """The package's refusal for an OSError met while opening a file."""
    number = e.errno or 0
    cause = f"cannot open: {e.strerror or e}"
    if number == _errno.ENOENT:
        return FileMissing(number, path, cause, operation, code)
    if number == _errno.EISDIR:
        return IsAFolder(number, path, "cannot read: is a directory", operation, code)
    if number in (_errno.EACCES, _errno.EPERM):
        return NoPermission(number, path, cause, operation, code)
    return FileRefused(number, path, cause, operation, code)


def error(code: int, operation: str = "", detail: str = "") -> FramesiftError:
    """The exception for a result code: the subclass that names it, if any."""
    return _CLASSES.get(code, FramesiftError)(code, operation, detail)


def check(result: int, operation: str, detail: Optional[str] = None) -> int:
    """Answers a non-negative result; raises the error of a negative one."""
    if result < 0:
        raise error(result, operation, detail or "")
    return result
