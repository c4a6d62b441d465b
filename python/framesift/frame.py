"""One frame: the library's frame record as a named tuple, with its payload.

A :class:`Frame` holds every field of the C record ``FSX_FrameInfo`` under
its snake_case name (``MediaType`` is ``media_type``, ``ExtValue1`` is
``ext_value1``), the frame's ``offset`` in the input where it is known, its
``payload`` and, for IVS analytics frames, the decoded ``ivs``::

    >>> with framesift.open("samples/jxmf-clean.jxmf") as rec:
    ...     key = next(rec.frames(kind="key"))
    >>> key.kind, key.width, key.height, key.offset, len(key.payload)
    ('key', 704, 576, 0, 3000)

The payload is ``bytes`` (a copy) by default. With ``view=True`` it is a
``memoryview`` on the library's memory instead, made without a copy, and valid
only until the next frame is taken from the same handle, the next push into it,
or its close: the package then releases every view it handed out, so that
reading one raises ``ValueError``. Python cannot release what was made from a
view: a slice of it (``v[4:]``), or an object that holds its buffer (a NumPy
array), reads whatever the memory holds later, and after the handle's close
may crash the process. Copy what must outlive the frame (``bytes(v)``).
"""

from __future__ import annotations

import datetime
import struct
from typing import Callable, Dict, Iterable, List, Optional, Tuple, Union

from . import _records as r
from .ivs import Ivs, Pending

try:
    from _collections import _tuplegetter  # the C descriptor of a named tuple's fields
except ImportError:  # pragma: no cover - interpreters without it
    def _tuplegetter(index: int, doc: str) -> property:  # type: ignore[misc]
        return property(lambda self: tuple.__getitem__(self, index), doc=doc)

MEDIA_DAMAGED, MEDIA_VIDEO, MEDIA_AUDIO, MEDIA_AUX = 0, 1, 2, 3

#: ErrorFlags bits and their names; all 32 bits set means the frame has no payload.
FLAG_BITS: Tuple[Tuple[int, str], ...] = (
    (0x4, "length"), (0x8, "header-checksum"), (0x10, "payload-checksum"), (0x20, "skipped"),
    (0x40, "malformed"), (0x80, "sequence-gap"), (0x100, "picture-checksum"), (0x200, "record-checksum"),
    (0x400, "unknown-codec"),
)
NO_PAYLOAD = 0xFFFFFFFF
_KNOWN_BITS = 0x7FC

#: Kinds that :meth:`Recording.frames` and :meth:`Stream.frames` take.
KINDS = ("video", "audio", "key", "aux", "damaged", "predicted", "bidirectional", "ivs", "text", "jpeg", "bmp")

_MEDIA = {MEDIA_VIDEO: "video", MEDIA_AUDIO: "audio", MEDIA_AUX: "aux"}
_VIDEO_KINDS = {0: "key", 1: "predicted", 2: "bidirectional"}
_AUX_KINDS = {7: "ivs", 4: "text", 5: "jpeg", 6: "bmp"}


def media_name(media_type: int) -> str:
    """``"video"``, ``"audio"``, ``"aux"`` or ``"damaged"``."""
    return _MEDIA.get(media_type, "damaged")


def kind_name(media_type: int, sub_type: int) -> str:
    """The frame's kind: key, predicted, bidirectional, audio, ivs, text, jpeg, bmp, aux or damaged."""
    if media_type == MEDIA_VIDEO:
        return _VIDEO_KINDS.get(sub_type, f"video-{sub_type}")
    if media_type == MEDIA_AUDIO:
        return "audio"
    if media_type == MEDIA_AUX:
        return _AUX_KINDS.get(sub_type, "aux")
    return "damaged"


def flag_names(flags: int) -> List[str]:
    """The names of the ErrorFlags bits set (``["no-payload"]`` for all bits)."""
    if flags == NO_PAYLOAD:
        return ["no-payload"]
    names = [name for bit, name in FLAG_BITS if flags & bit]
    if flags & ~_KNOWN_BITS:
        names.append(f"other-0x{flags & ~_KNOWN_BITS:x}")
    return names


def flag_words(flags: int) -> str:
    """The flag names joined by commas; ``"-"`` when clean; the value in hex for bits no format sets."""
    if not flags:
        return "-"
    if flags != NO_PAYLOAD and flags & ~_KNOWN_BITS:
        return f"0x{flags:08x}"
    return ",".join(flag_names(flags))


FIELDS = (
    "media_type", "sub_type", "stream_type", "codec", "frame_length", "payload_length", "frame_number",
    "scan_mode", "frame_rate", "codec_variant", "width", "height", "sample_rate", "bits_per_sample",
    "channels", "year", "month", "day", "hour", "minute", "second", "timestamp", "millisecond",
    "ext_value1", "ext_value2", "ext_value3", "intra_flag", "error_flags",
)

Payload = Union[bytes, memoryview]


_FRAME_FIELDS = FIELDS + ("offset", "payload", "ivs")
_INDEX = {name: i for i, name in enumerate(_FRAME_FIELDS)}
_TAIL = frozenset(_FRAME_FIELDS[len(FIELDS):])
_unpack_record = struct.Struct(r.FRAME_FORMAT).unpack_from
# Year..Second, then Millisecond: the local time in one unpack.
_DATE_AT = r.AT["Year"]
_unpack_date = struct.Struct(f"=6H{r.AT['Millisecond'] - _DATE_AT - 12}xH").unpack_from
_MISSING = object()


class Frame(tuple):
    """One frame: the fields of the library's record, its offset and its payload.

    Fields (the C record's, in snake_case): media_type (1 video, 2 audio, 3
    auxiliary, 0 damaged data), sub_type, stream_type, codec, frame_length,
    payload_length, frame_number, scan_mode, frame_rate, codec_variant, width,
    height, sample_rate, bits_per_sample, channels, year, month, day, hour,
    minute, second, timestamp (seconds since 1970 UTC), millisecond,
    ext_value1..3, intra_flag, error_flags; then:

    - ``offset``: where the frame begins in the file or in the bytes pushed,
      ``None`` where it cannot be told (the library gathered the frame's bytes
      from several places);
    - ``payload``: ``bytes``, a ``memoryview`` (see the module's notes), or
      ``None`` when the frame has no payload (all error flags set);
    - ``ivs``: an :class:`framesift.ivs.Ivs` for IVS analytics frames, else ``None``.

    A frame is the named tuple of these 31 fields (``Frame(...)``,
    ``_make``, ``_replace``, ``_asdict``, ``_fields``, indexing, iteration,
    comparison, hashing and pickling as for a named tuple), held as the
    record's bytes: a field is decoded when it is read.
    """

    __slots__ = ()
    _fields = _FRAME_FIELDS
    _field_defaults: Dict[str, object] = {}
    __match_args__ = _FRAME_FIELDS

    # What the tuple holds: the record's bytes (the 28 values, for a frame
    # made from values), offset, payload and ivs.
    _raw = _tuplegetter(0, "the record's bytes")
    offset = _tuplegetter(1, "where the frame begins in the input, or None")
    payload = _tuplegetter(2, "the payload: bytes, a memoryview, or None")
    _ivs = _tuplegetter(3, "the IVS frame (decoded when first read: ivs.Pending), or None")

    @property
    def ivs(self) -> Optional[Ivs]:
        """The decoded IVS frame, or None."""
        found = self._ivs
        return found.decoded() if found.__class__ is Pending else found

    def __new__(cls, *args: object, **kwargs: object) -> "Frame":
        return _made(_bind(args, kwargs))

    @classmethod
    def _make(cls, iterable: Iterable[object]) -> "Frame":
        values = tuple(iterable)
        if len(values) != len(_FRAME_FIELDS):
            raise TypeError(f"Expected {len(_FRAME_FIELDS)} arguments, got {len(values)}")
        return _made(values)

    def _values(self) -> tuple:
        """The record's 28 fields."""
        return _unpack_record(self._raw)

    def _date(self) -> Tuple[int, ...]:
        """year, month, day, hour, minute, second, millisecond."""
        return _unpack_date(self._raw, _DATE_AT)

    def _tuple(self) -> tuple:
        return self._values() + (self.offset, self.payload, self.ivs)

    def _replace(self, **changes: object) -> "Frame":
        unknown = [name for name in changes if name not in _INDEX]
        if unknown:
            raise ValueError(f"Got unexpected field names: {unknown!r}")
        if type(self) is Frame and changes.keys() <= _TAIL:
            _, offset, payload, ivs = tuple.__iter__(self)  # ivs as held: decoded when read
            return tuple.__new__(Frame, (self._raw, changes.get("offset", offset), changes.get("payload", payload),
                                         changes.get("ivs", ivs)))
        return _made(tuple(changes.get(name, value) for name, value in zip(_FRAME_FIELDS, self._tuple())))

    def _asdict(self) -> Dict[str, object]:
        return dict(zip(_FRAME_FIELDS, self._tuple()))

    def __reduce__(self):
        return (_made, (self._tuple(),))

    def __len__(self) -> int:
        return len(_FRAME_FIELDS)

    def __iter__(self):
        return iter(self._tuple())

    def __getitem__(self, index):
        return self._tuple()[index]

    def __contains__(self, value: object) -> bool:
        return value in self._tuple()

    def count(self, value: object) -> int:
        return self._tuple().count(value)

    def index(self, value: object, *bounds: int) -> int:
        return self._tuple().index(value, *bounds)

    def __hash__(self) -> int:
        return hash(self._tuple())

    def __eq__(self, other: object):
        other = _plain(other)
        return NotImplemented if other is None else self._tuple() == other

    def __ne__(self, other: object):
        other = _plain(other)
        return NotImplemented if other is None else self._tuple() != other

    def __lt__(self, other: object):
        other = _plain(other)
        return NotImplemented if other is None else self._tuple() < other

    def __le__(self, other: object):
        other = _plain(other)
        return NotImplemented if other is None else self._tuple() <= other

    def __gt__(self, other: object):
        other = _plain(other)
        return NotImplemented if other is None else self._tuple() > other

    def __ge__(self, other: object):
        other = _plain(other)
        return NotImplemented if other is None else self._tuple() >= other

    def __add__(self, other: object):
        other = _plain(other)
        return NotImplemented if other is None else self._tuple() + other

    def __radd__(self, other: object):
        other = _plain(other)
        return NotImplemented if other is None else other + self._tuple()

    def __mul__(self, n: int):
        return self._tuple() * n

    __rmul__ = __mul__

    @property
    def media(self) -> str:
        """``"video"``, ``"audio"``, ``"aux"`` or ``"damaged"``."""
        return media_name(self.media_type)

    @property
    def kind(self) -> str:
        """key, predicted, bidirectional, audio, ivs, text, jpeg, bmp, aux or damaged."""
        return kind_name(self.media_type, self.sub_type)

    @property
    def is_key(self) -> bool:
        return self.media_type == MEDIA_VIDEO and self.sub_type == 0

    @property
    def flag_names(self) -> List[str]:
        """Names of the error flags set: ``["payload-checksum"]``, ..."""
        return flag_names(self.error_flags)

    @property
    def time(self) -> Optional[datetime.datetime]:
        """Local date and time of the frame, or ``None`` when it carries none."""
        year, month, day, hour, minute, second, millisecond = self._date()
        if not year:
            return None
        try:
            return datetime.datetime(year, month, day, hour, minute, second, millisecond * 1000)
        except ValueError:
            return None

    def __repr__(self) -> str:
        return (f"Frame({self.kind}, offset={self.offset}, frame_length={self.frame_length}, "
                f"payload_length={self.payload_length}, frame_number={self.frame_number}, "
                f"error_flags=0x{self.error_flags:x})")


def _record_field(unpack: Callable[..., tuple], at: int) -> property:
    return property(lambda self: unpack(self._raw, at)[0])


for _name, (_code, _at) in zip(FIELDS, r.FIELD_AT):
    setattr(Frame, _name, _record_field(struct.Struct("=" + _code).unpack_from, _at))


class _Made(Frame):
    """A frame made from the values of its fields (by ``Frame(...)``,
    ``_make`` or ``_replace``) rather than from a record."""

    __slots__ = ()

    def _values(self) -> tuple:
        return self._raw

    def _date(self) -> Tuple[int, ...]:
        v = self._raw
        return v[15:21] + (v[22],)


def _value_field(index: int) -> property:
    return property(lambda self: self._raw[index])


for _index, _name in enumerate(FIELDS):
    setattr(_Made, _name, _value_field(_index))


def _made(values: tuple) -> Frame:
    n = len(FIELDS)
    return tuple.__new__(_Made, (values[:n],) + values[n:])


def _plain(other: object) -> Optional[tuple]:
    """The values of a frame, a tuple as it is, None for anything else."""
    if isinstance(other, Frame):
        return other._tuple()
    return other if isinstance(other, tuple) else None


def _bind(args: tuple, kwargs: Dict[str, object]) -> tuple:
    """The 31 values of Frame(...), bound as a named tuple binds them."""
    n = len(_FRAME_FIELDS)
    if len(args) > n:
        raise TypeError(f"Frame() takes {n} positional arguments but {len(args)} were given")
    values = list(args) + [_MISSING] * (n - len(args))
    for name, value in kwargs.items():
        i = _INDEX.get(name)
        if i is None:
            raise TypeError(f"Frame() got an unexpected keyword argument {name!r}")
        if values[i] is not _MISSING:
            raise TypeError(f"Frame() got multiple values for argument {name!r}")
        values[i] = value
    missing = [name for name, value in zip(_FRAME_FIELDS, values) if value is _MISSING]
    if missing:
        raise TypeError(f"Frame() missing {len(missing)} required arguments: {', '.join(map(repr, missing))}")
    return tuple(values)


def from_record(fields: tuple) -> Frame:
    """A frame from (record bytes, offset, payload, ivs or ivs.Pending). The
    loops make them from C: map(tuple.__new__, repeat(Frame), zip(...))."""
    return tuple.__new__(Frame, fields)


def kind_filter(kind: Union[None, str, Iterable[str]]) -> Optional[Callable[[int, int], bool]]:
    """A test of (media_type, sub_type) for the kinds asked for; ``None`` for every frame."""
    if kind is None:
        return None
    kinds = {kind} if isinstance(kind, str) else set(kind)
    unknown = kinds - set(KINDS)
    if unknown:
        raise ValueError(f"unknown frame kind {sorted(unknown)[0]!r}; kinds: {', '.join(KINDS)}")
    media = {m for m, name in ((MEDIA_VIDEO, "video"), (MEDIA_AUDIO, "audio"), (MEDIA_AUX, "aux"),
                               (MEDIA_DAMAGED, "damaged")) if name in kinds}
    names = kinds - {"video", "audio", "aux", "damaged"}
    if not names:
        return lambda m, s: m in media
    return lambda m, s: m in media or kind_name(m, s) in names
