"""A library handle owned by Python: its destruction, the frames taken from it
and the payload views it handed out."""

from __future__ import annotations

import ctypes
import os
import struct
from typing import Callable, Iterable, Iterator, List, Optional, Union

from . import _library, _records as r, ivs as _ivs
from .errors import HandleClosed, check, error
from .frame import Frame, kind_filter
from .locator import Locator

_unpack = struct.Struct(r.FRAME_FORMAT).unpack_from
_pointers = r.POINTERS.unpack_from
_POINTERS_AT = r.POINTERS_AT
_string_at = ctypes.string_at

# A read-only memoryview of bytes ("B") on memory the library owns.
_from_memory = ctypes.pythonapi.PyMemoryView_FromMemory
_from_memory.restype = ctypes.py_object
_from_memory.argtypes = [ctypes.c_void_p, ctypes.c_ssize_t, ctypes.c_int]
_READ_ONLY = 0x100  # PyBUF_READ

#: keep(fields, offset): whether a frame is handed out (fields as
#: _records.FRAME_FORMAT unpacks them); None: every frame.
Keep = Optional[Callable[[tuple, Optional[int]], bool]]


def memory_view(address: int, length: int) -> memoryview:
    return _from_memory(address, length, _READ_ONLY)


class Handle:
    """One handle of the library, destroyed by :meth:`close`."""

    def __init__(self, value: int, what: str) -> None:
        self.lib = _library.library()
        self._value: Optional[int] = value
        self.what = what
        self._views: List[memoryview] = []
        self.generation = 0  # a new parse or push ends the frame loops before it
        self.locator = Locator()
        # FSX_GetMediaFrame without argument conversion: the loop's one call a frame.
        self._get = self.lib["FSX_GetMediaFrame"]
        self._get.restype = ctypes.c_int

    @property
    def value(self) -> int:
        if self._value is None:
            raise HandleClosed(-17, "", f"{self.what} is closed")
        return self._value

    @property
    def closed(self) -> bool:
        return self._value is None

    def release_views(self) -> None:
        """Releases every payload view handed out; one still exported stays (see frame)."""
        for v in self._views:
            try:
                v.release()
            except BufferError:
                pass
        self._views.clear()

    def invalidate(self) -> None:
        """The bytes frames point at are about to change."""
        self.release_views()
        self.generation += 1

    def close(self) -> None:
        if self._value is None:
            return
        self.invalidate()
        value, self._value = self._value, None
        self.lib.FSX_Destroy(value)

    def frames(self, kind: Union[None, str, Iterable[str]], view: bool, payloads: bool = True,
               keep: Keep = None, owner: object = None) -> Iterator[Frame]:
        """The frames waiting, in arrival order, of the kinds asked for and that
        keep takes (payloads False: every payload None, for summaries). The loop
        holds owner (the object whose handle this is) while it runs."""
        want = kind_filter(kind)
        if want is not None:
            if keep is None:
                keep = lambda v, offset: want(v[0], v[1])  # noqa: E731
            else:
                inner = keep
                keep = lambda v, offset: want(v[0], v[1]) and inner(v, offset)  # noqa: E731
        return self._take(keep, view, payloads, owner)

    def _take(self, keep: Keep, view: bool, payloads: bool, owner: object) -> Iterator[Frame]:
        generation = self.generation
        get = self._get
        info = r.FrameInfo()
        ref = ctypes.byref(info)
        handle = ctypes.c_void_p(self.value)
        locator = self.locator
        locate = locator.locate
        views = self._views
        lib = self.lib
        unpack, pointers, at_pointers, string_at = _unpack, _pointers, _POINTERS_AT, _string_at
        new, frame_type = tuple.__new__, Frame
        base, size, first, whole = locator.fast
        cursor = locator.cursor
        try:
            while True:
                if self.generation != generation:
                    self.value  # HandleClosed once closed
                    return  # a parse or push after this loop began: its frames are gone
                if views:
                    for x in views:
                        try:
                            x.release()
                        except BufferError:
                            pass
                    views.clear()
                result = get(handle, ref)
                if result:
                    if result == 1:
                        return
                    raise error(result, "FSX_GetMediaFrame")
                v = unpack(info)  # the fields by position: see frame.FIELDS
                start, address = pointers(info, at_pointers)
                at = start - base
                if 0 <= at < size:
                    offset = first + at
                    if offset + v[4] > cursor:
                        cursor = offset + v[4]
                else:
                    locator.cursor = cursor
                    offset = locate(start, v[4], address, v[5])[0]
                    cursor = locator.cursor
                    base, size, first, whole = locator.fast
                if keep is not None and not keep(v, offset):
                    continue
                if not address or not payloads or v[27] == 0xFFFFFFFF:  # flags: no payload
                    payload = None
                else:
                    at = address - base
                    n = v[5]
                    if whole is not None and 0 <= at and at + n <= size:
                        payload = whole[at:at + n]
                        if view:
                            views.append(payload)
                        else:
                            payload = payload.tobytes()
                    elif view:
                        payload = memory_view(address, n)
                        views.append(payload)
                    else:
                        payload = string_at(address, n)
                found = _ivs.decode(lib, info) if v[0] == 3 and v[1] == 7 else None
                yield new(frame_type, v + (offset, payload, found))
        finally:
            if locator.cursor < cursor:
                locator.cursor = cursor

    def remain(self) -> bytes:
        """The bytes carried to the next push."""
        length = ctypes.c_uint32(1)
        probe = (ctypes.c_uint8 * 1)()
        total = check(self.lib.FSX_GetRemainData(self.value, probe, ctypes.byref(length)), "FSX_GetRemainData")
        if total == 0:
            return b""
        buffer = (ctypes.c_uint8 * total)()
        length.value = total
        check(self.lib.FSX_GetRemainData(self.value, buffer, ctypes.byref(length)), "FSX_GetRemainData")
        return bytes(buffer[:length.value])


class HandleOwner:
    """What the package's objects over one handle share: a ``with`` block or
    :meth:`close` destroys the handle (also when the object is collected)."""

    _handle: Handle

    def __enter__(self):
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
        self._closed()

    def _closed(self) -> None:
        """What the owner lets go of after its handle."""


def create_file(path: str) -> int:
    lib = _library.library()
    out = ctypes.c_void_p()
    check(lib.FSX_CreateFile(encode(path), ctypes.byref(out)), "FSX_CreateFile", path)
    return out.value or 0


def create_stream(buffer_size: int) -> int:
    lib = _library.library()
    out = ctypes.c_void_p()
    check(lib.FSX_CreateStream(buffer_size, ctypes.byref(out)), "FSX_CreateStream")
    return out.value or 0


def encode(path: str) -> bytes:
    return os.fsencode(path)

