"""The C records of include/framesift.h as ctypes structures.

Natural alignment and no packing, as the header declares them: with 64-bit
pointers FSX_FrameInfo is 104 bytes, with 32-bit pointers 92.
"""

from __future__ import annotations

import ctypes
import struct

_u8, _u16, _u32, _i32 = ctypes.c_uint8, ctypes.c_uint16, ctypes.c_uint32, ctypes.c_int32
_ptr = ctypes.c_void_p


class FrameInfo(ctypes.Structure):
    _fields_ = [
        ("MediaType", _u32), ("SubType", _u32), ("StreamType", _u32), ("Codec", _u32),
        ("FrameStart", _ptr), ("FrameLength", _u32), ("Payload", _ptr), ("PayloadLength", _u32),
        ("FrameNumber", _u32), ("ScanMode", _u32), ("FrameRate", _u8), ("CodecVariant", _u8),
        ("Width", _u16), ("Height", _u16), ("SampleRate", _u16), ("BitsPerSample", _u8), ("Channels", _u8),
        ("Year", _u16), ("Month", _u16), ("Day", _u16), ("Hour", _u16), ("Minute", _u16), ("Second", _u16),
        ("Reserved1", _u16), ("Timestamp", _i32), ("Millisecond", _u16), ("Reserved2", _u16),
        ("ExtValue1", _u32), ("ExtValue2", _u32), ("ExtValue3", _u32), ("IntraFlag", _u32),
        ("ErrorFlags", _u32),
    ]


# The record for struct.unpack_from: one call reads every field but the two
# pointers and the reserved ones, in the order of framesift.frame.FIELDS;
# POINTERS reads FrameStart, FrameLength, Payload and PayloadLength. Both are
# laid out from the ctypes offsets, so they hold for 32- and 64-bit pointers.
_CODES = {_u8: "B", _u16: "H", _u32: "I", _i32: "i", _ptr: "P"}
_SKIPPED = ("FrameStart", "Payload", "Reserved1", "Reserved2")


def _layout() -> str:
    parts, at = ["="], 0
    for name, kind in FrameInfo._fields_:
        field = getattr(FrameInfo, name)
        if field.offset > at:
            parts.append(f"{field.offset - at}x")
        parts.append(f"{field.size}x" if name in _SKIPPED else _CODES[kind])
        at = field.offset + field.size
    if ctypes.sizeof(FrameInfo) > at:
        parts.append(f"{ctypes.sizeof(FrameInfo) - at}x")
    return "".join(parts)


FRAME_FORMAT = _layout()
assert struct.calcsize(FRAME_FORMAT) == ctypes.sizeof(FrameInfo), "FrameInfo layout"
#: FrameStart and Payload, read from FrameStart on.
_P = "Q" if ctypes.sizeof(_ptr) == 8 else "I"
POINTERS = struct.Struct(f"={_P}{FrameInfo.Payload.offset - FrameInfo.FrameStart.offset - ctypes.sizeof(_ptr)}x{_P}")
POINTERS_AT = FrameInfo.FrameStart.offset
# Positions in the unpacked tuple.
F_MEDIA, F_SUB, F_STREAM, F_CODEC, F_LENGTH, F_PAYLOAD_LENGTH = range(6)
F_FLAGS = 27
SIZE = ctypes.sizeof(FrameInfo)
#: (struct code, offset) of each field FRAME_FORMAT unpacks, in its order.
FIELD_AT = tuple((_CODES[kind], getattr(FrameInfo, name).offset) for name, kind in FrameInfo._fields_
                 if name not in _SKIPPED)
#: The offset of each field, by its C name.
AT = {name: getattr(FrameInfo, name).offset for name, _ in FrameInfo._fields_}


def reader(*names: str) -> struct.Struct:
    """A struct that reads the fields named (given in the record's order) of a record."""
    parts, at = ["="], 0
    for name, kind in FrameInfo._fields_:
        if name in names:
            field = getattr(FrameInfo, name)
            parts.append(f"{field.offset - at}x{_P if kind is _ptr else _CODES[kind]}")
            at = field.offset + field.size
    assert struct.calcsize("".join(parts)) == at
    return struct.Struct("".join(parts))


class IndexRecord(ctypes.Structure):
    _fields_ = [("offset", _u32), ("frameNumber", _u32), ("length", _u32), ("IFrameRate", _i32),
                ("dateTime", _u32)]


class Timeout(ctypes.Structure):
    _fields_ = [("seconds", _i32), ("microseconds", _i32)]


class IvsObjectInfo(ctypes.Structure):
    _fields_ = [("objectId", _u32), ("typeFlag", _u32), ("points", (_u16 * 4) * 10), ("pointCount", _u32)]


class IvsObjectInfoEx(ctypes.Structure):
    _fields_ = [("marker", _i32), ("objectId", _u32), ("typeFlag", _u32), ("points", (_u16 * 4) * 10),
                ("pointCount", _u32), ("objectType", _u32), ("objectIndex", _u32), ("listByte", _u8),
                ("reserved", _u8 * 127)]


class IvsTableRef(ctypes.Structure):
    _fields_ = [("length", _u32), ("entries", _ptr)]


assert ctypes.sizeof(IndexRecord) == 20 and ctypes.sizeof(Timeout) == 8
assert ctypes.sizeof(IvsObjectInfo) == 92 and ctypes.sizeof(IvsObjectInfoEx) == 232
