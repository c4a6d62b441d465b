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
"""

from __future__ import annotations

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
    """-20: no format of the library was found in the bytes given."""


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


def error(code: int, operation: str = "", detail: str = "") -> FramesiftError:
    """The exception for a result code: the subclass that names it, if any."""
    return _CLASSES.get(code, FramesiftError)(code, operation, detail)


def check(result: int, operation: str, detail: Optional[str] = None) -> int:
    """Answers a non-negative result; raises the error of a negative one."""
    if result < 0:
        raise error(result, operation, detail or "")
    return result
