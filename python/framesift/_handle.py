"""A library handle owned by Python: its destruction, the frames taken from it
and the payload views it handed out."""

from __future__ import annotations

import ctypes
import os
import struct
from typing import Iterable, Iterator, List, Optional, Union

from . import _library, _records as r, ivs as _ivs
from .errors import HandleClosed, check, error
from .frame import NO_PAYLOAD, Frame, kind_filter, record_fields
from .locator import Locator

_unpack = struct.Struct(r.FRAME_FORMAT).unpack_from
_make = Frame._make
_string_at = ctypes.string_at

# A read-only memoryview of bytes ("B") on memory the library owns.
_from_memory = ctypes.pythonapi.PyMemoryView_FromMemory
_from_memory.restype = ctypes.py_object
_from_memory.argtypes = [ctypes.c_void_p, ctypes.c_ssize_t, ctypes.c_int]
_READ_ONLY = 0x100  # PyBUF_READ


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

    def frames(self, kind: Union[None, str, Iterable[str]], view: bool, payloads: bool = True) -> Iterator[Frame]:
        """The frames waiting, in arrival order, of the kinds asked for (payloads
        False: every payload None, for summaries)."""
        return self._take(kind_filter(kind), view, payloads)

    def _take(self, want, view: bool, payloads: bool) -> Iterator[Frame]:
        generation = self.generation
        get = self.lib.FSX_GetMediaFrame
        info = r.FrameInfo()
        ref = ctypes.byref(info)
        locate = self.locator.locate
        views = self._views
        lib = self.lib
        while True:
            value = self.value  # HandleClosed once closed
            if self.generation != generation:
                return  # a parse or push after this loop began: its frames are gone
            if views:
                self.release_views()
            result = get(value, ref)
            if result == 1:
                return
            if result != 0:
                raise error(result, "FSX_GetMediaFrame")
            v = _unpack(info)
            offset, _ = locate(v[4], v[5], v[6], v[7])
            if want is not None and not want(v[0], v[1]):
                continue
            address, length = v[6], v[7]
            if not address or v[29] == NO_PAYLOAD or not payloads:
                payload = None
            elif view:
                payload = memory_view(address, length)
                views.append(payload)
            else:
                payload = _string_at(address, length)
            found = _ivs.decode(lib, info) if v[0] == 3 and v[1] == 7 else None
            yield _make(record_fields(v) + (offset, payload, found))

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

