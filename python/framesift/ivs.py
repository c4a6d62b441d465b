"""IVS analytics frames: the object lists and tables that recorders with video
analytics send, decoded by the library's ``FSX_ParseIvsFrame``.

The package copies an IVS frame's bytes (``media_type`` 3, ``sub_type`` 7)
when it takes it, while they are in place, and decodes them when
``frame.ivs`` is first read, so it stays usable after later frames are
taken, pushes and the close::

    >>> ivs = next(rec.frames(kind="ivs")).ivs
    >>> [(o.object_id, len(o.points)) for o in ivs.objects]
    [(17, 4), (18, 2)]
    >>> ivs.table.entries
    (16909060, 168496141)
"""

from __future__ import annotations

import ctypes
import struct
from dataclasses import dataclass
from typing import Optional, Tuple

from . import _library, _records as r

Point = Tuple[int, int, int, int]


@dataclass(frozen=True)
class IvsObject:
    """One object of the list, as ``FSX_IvsObjectInfo`` gives it (reading 0).

    ``points`` are the points copied (at most 10); ``point_count`` is the count
    the frame states; ``type_flag`` is 1 when the object type byte is not 3.
    """

    object_id: int
    type_flag: int
    point_count: int
    points: Tuple[Point, ...]


@dataclass(frozen=True)
class IvsObjectEx:
    """One object as ``FSX_IvsObjectInfoEx`` gives it (reading 2): with its type
    byte, its position in the list and the list byte; ``point_count`` at most 10,
    ``type_flag`` 1 when the type byte is below 3."""

    object_id: int
    type_flag: int
    point_count: int
    points: Tuple[Point, ...]
    object_type: int
    object_index: int
    list_byte: int


@dataclass(frozen=True)
class IvsTable:
    """The table of the frame's first extension record (reading 1): its 32-bit entries."""

    entries: Tuple[int, ...]


@dataclass(frozen=True)
class Ivs:
    """What the three readings of one IVS frame gave.

    ``objects_result``, ``objects_ex_result`` and ``table_result`` are the
    library's answers (the object count, 232 x the records written, 0; or a
    negative code: -2 list version not 1, -3 no objects / no entries / more than
    200 objects, -1 no IVS table). A reading that failed leaves its part empty.
    """

    objects: Tuple[IvsObject, ...]
    objects_ex: Tuple[IvsObjectEx, ...]
    table: Optional[IvsTable]
    objects_result: int
    objects_ex_result: int
    table_result: int


_POINT_WORDS = [struct.Struct(f"={4 * n}H") for n in range(11)]


def _points(raw, count: int) -> Tuple[Point, ...]:
    """The first points of a record's array of ten (four 16-bit words each)."""
    n = min(count, 10)
    words = _POINT_WORDS[n].unpack_from(raw)
    return tuple(words[i:i + 4] for i in range(0, 4 * n, 4))  # type: ignore[misc]


def decode(lib: ctypes.CDLL, info: r.FrameInfo) -> Ivs:
    """All three readings of an IVS frame whose bytes are still in place."""
    parse = lib.FSX_ParseIvsFrame
    ref = ctypes.byref(info)
    count = parse(ref, None, 0, 0)
    objects: Tuple[IvsObject, ...] = ()
    objects_result = count
    if count > 0:
        records = (r.IvsObjectInfo * count)()
        objects_result = parse(ref, records, ctypes.sizeof(records), 0)
        objects = tuple(IvsObject(o.objectId, o.typeFlag, o.pointCount, _points(o.points, o.pointCount))
                        for o in records[:min(count, objects_result)])
    wanted = max(count, 0)
    records_ex = (r.IvsObjectInfoEx * max(wanted, 1))()
    objects_ex_result = parse(ref, records_ex, ctypes.sizeof(records_ex), 2)
    written = max(objects_ex_result, 0) // ctypes.sizeof(r.IvsObjectInfoEx)
    objects_ex = tuple(IvsObjectEx(o.objectId, o.typeFlag, o.pointCount, _points(o.points, o.pointCount),
                                   o.objectType, o.objectIndex, o.listByte) for o in records_ex[:written])
    # The length reported never exceeds the room given: room for the largest
    # table (a 16-bit count of 4-byte entries) when a small one is not enough.
    for room in (4096, 4 * 0xFFFF + 64):
        space = (ctypes.c_uint64 * (room // 8))()
        table_result = parse(ref, space, room, 1)
        table_ref = r.IvsTableRef.from_buffer(space)
        if table_ref.length < room:
            break
    table = None
    if table_result == 0 and table_ref.entries:
        n = table_ref.length // 4
        table = IvsTable(struct.unpack(f"<{n}I", ctypes.string_at(table_ref.entries, 4 * n)))
    return Ivs(objects, objects_ex, table, objects_result, objects_ex_result, table_result)


class Pending:
    """An IVS frame's record and bytes, copied when it was taken, and what
    :func:`decode` makes of them once asked (then kept)."""

    __slots__ = ("_record", "_frame", "_payload", "_at", "_decoded")

    def __init__(self, info: r.FrameInfo) -> None:
        self._record = bytes(info)
        start, length, payload, payload_length = info.FrameStart, info.FrameLength, info.Payload, info.PayloadLength
        self._frame = ctypes.string_at(start, length) if start and length else b""
        self._decoded: Optional[Ivs] = None
        # The payload as a part of the frame's bytes (at), or bytes of its own.
        self._at = payload - start if start and payload and start <= payload and \
            payload + payload_length <= start + length else -1
        self._payload = ctypes.string_at(payload, payload_length) if self._at < 0 and payload and payload_length \
            else b""

    def decoded(self) -> Ivs:
        if self._decoded is None:
            info = r.FrameInfo.from_buffer_copy(self._record)
            frame = ctypes.create_string_buffer(self._frame, max(len(self._frame), 1))
            info.FrameStart = ctypes.addressof(frame) if self._frame else None
            payload = frame
            if self._at >= 0:
                info.Payload = ctypes.addressof(frame) + self._at
            elif self._payload:
                payload = ctypes.create_string_buffer(self._payload, len(self._payload))
                info.Payload = ctypes.addressof(payload)
            else:
                info.Payload = None
            self._decoded = decode(_library.library(), info)
            del frame, payload
            self._frame = self._payload = b""
        return self._decoded
