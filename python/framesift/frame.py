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
from collections import namedtuple
from typing import Callable, Iterable, List, Optional, Tuple, Union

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


class Frame(namedtuple("Frame", FIELDS + ("offset", "payload", "ivs"))):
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
    """

    __slots__ = ()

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
        if not self.year:
            return None
        try:
            return datetime.datetime(self.year, self.month, self.day, self.hour, self.minute, self.second,
                                     self.millisecond * 1000)
        except ValueError:
            return None

    def __repr__(self) -> str:
        return (f"Frame({self.kind}, offset={self.offset}, frame_length={self.frame_length}, "
                f"payload_length={self.payload_length}, frame_number={self.frame_number}, "
                f"error_flags=0x{self.error_flags:x})")


def make(fields: tuple) -> "Frame":
    """A frame from the record's fields (as _records.FRAME_FORMAT unpacks them)
    followed by offset, payload and ivs."""
    return _new(Frame, fields)


_new = tuple.__new__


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
