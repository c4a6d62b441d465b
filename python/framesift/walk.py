"""The library's file walk: one callback per frame of a JXMF or start-code
file, read frame by frame from a start offset, with the frame's position.

    >>> for step in framesift.walk("samples/jxmf-clean.jxmf"):
    ...     print(step.position.offset, step.frame.kind)
    0 key
    3048 predicted
    ...
"""

from __future__ import annotations

import ctypes
import os
import struct
from dataclasses import dataclass
from typing import Callable, List, Optional, Union

from . import _library, _records as r, ivs as _ivs
from ._handle import memory_view
from .errors import check, error
from .filecheck import regular_file
from .frame import NO_PAYLOAD, Frame, from_record
from .index import IndexEntry

_unpack = struct.Struct(r.FRAME_FORMAT).unpack_from
_pointers = r.POINTERS.unpack_from

#: The position the walk hands with each frame: the offset (its low 32 bits),
#: the frame's length and, for JXMF frames, its packed date-time.
WalkPosition = IndexEntry


@dataclass(frozen=True)
class WalkStep:
    """One call of the walk: the frame (None where the library gave none) and its position."""

    frame: Optional[Frame]
    position: WalkPosition


def walk_each(path: Union[str, os.PathLike], callback: Callable[[Optional[Frame], WalkPosition], object],
              start: int = 0, view: bool = False) -> bool:
    """Calls ``callback(frame, position)`` once per frame, on this thread.

    A callback that answers ``False`` stops the walk. With ``view=True`` the
    payloads are memoryviews valid during their call only (released after it).
    Answers True when the walk reached the end, False when the callback stopped
    it. Raises FramesiftError: 1 the file cannot be opened (FileMissing,
    IsAFolder, NoPermission, NotAFile: the OSErrors Python users expect, with
    the cause; a FIFO is refused at once), -2 a block file, -1 a negative
    start. An exception in the callback stops the walk and is raised.
    """
    lib = _library.library()
    failure: List[BaseException] = []
    ended = [False]

    def call(frame_ptr, position_ptr, _user) -> int:
        try:
            if not position_ptr:
                ended[0] = True  # the end-of-walk call
                return 0
            p = position_ptr.contents
            position = WalkPosition(p.offset, p.frameNumber, p.length, p.IFrameRate, p.dateTime)
            frame = None
            held = None
            if frame_ptr:
                info = frame_ptr.contents
                v = _unpack(info)
                address, length = _pointers(info, r.POINTERS_AT)[1], v[r.F_PAYLOAD_LENGTH]
                if not address or v[r.F_FLAGS] == NO_PAYLOAD:
                    payload = None
                elif view:
                    payload = held = memory_view(address, length)
                else:
                    payload = ctypes.string_at(address, length)
                found = _ivs.decode(lib, info) if v[0] == 3 and v[1] == 7 else None  # now: the bytes last for the call
                frame = from_record((bytes(info), None, payload, found))
            try:
                answer = callback(frame, position)
            finally:
                if held is not None:
                    try:
                        held.release()
                    except BufferError:
                        pass
            return -1 if answer is False else 0
        except BaseException as e:  # raised again once the library has returned
            failure.append(e)
            return -1

    if start < 0:
        raise error(-1, "FSX_CallBackEx", "a negative start offset")
    regular_file(os.fspath(path), "FSX_CallBackEx", 1)
    name = os.fsencode(os.fspath(path))
    result = lib.FSX_CallBackEx(name, _library.FrameCallback(call), None, start & 0xFFFFFFFF, start >> 32)
    if failure:
        raise failure[0]
    if result == 1:
        raise error(1, "FSX_CallBackEx", os.fsdecode(name))
    check(result, "FSX_CallBackEx", os.fsdecode(name))
    return ended[0]


def walk(path: Union[str, os.PathLike], start: int = 0) -> List[WalkStep]:
    """Every call of the walk, collected (payloads copied): see :func:`walk_each`."""
    steps: List[WalkStep] = []
    walk_each(path, lambda f, p: steps.append(WalkStep(f, p)), start)
    return steps
