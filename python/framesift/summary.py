"""One pass over a recording's frames: the counts, codecs, sizes, rates, time
span and problems that ``framesift info`` and ``framesift check`` report.

The pass works on the records as unpacked (no Frame objects, no payloads):
a clean frame costs a few counts, a flagged one its problem notes.
"""

from __future__ import annotations

import ctypes
import struct
from dataclasses import dataclass
from typing import TYPE_CHECKING, Dict, Iterable, List, Optional, Set, Tuple

from . import _records as r
from ._handle import Handle
from .errors import error
from .frame import MEDIA_DAMAGED, MEDIA_VIDEO, NO_PAYLOAD, flag_names, flag_words, kind_name

if TYPE_CHECKING:
    from .container import ContainerReading

_CHECKSUM_BITS = 0x8 | 0x10 | 0x100 | 0x200
_CODEC_FLAG = 0x400


@dataclass
class Problem:
    """One problem of a file, as ``framesift check`` reports it: offset and
    length in the file, kind ("damaged-bytes", "checksum", "bad-header",
    "sequence-gap", "truncated", "malformed", "unknown-codec"), detail in words
    and the frame's error flags. ``note``: worth saying but no damage (video of
    a codec the library does not recognise: one note for all such frames)."""

    offset: int
    length: int
    kind: str
    detail: str
    flags: int
    note: bool = False

    @property
    def flag_names(self) -> List[str]:
        return flag_names(self.flags)


def is_avi(head: bytes) -> bool:
    return head[:4] == b"RIFF" and head[8:12] == b"AVI "


def frame_time(v: tuple) -> str:
    """Local date and time of a record, "2024-03-09 14:30:10.040"."""
    return f"{v[15]:04}-{v[16]:02}-{v[17]:02} {v[18]:02}:{v[19]:02}:{v[20]:02}.{v[22]:03}"


class Summary:
    """What the pass found. Counts by media and by kind, the video and audio
    codecs, sizes and rates, payload bytes, the first and last local times,
    and every problem in the order found. ``reading``, when given, is shown
    the frames the container reading of ``framesift info`` needs (the video
    frames of formats without a wall clock, a program stream's first audio)."""

    def __init__(self, avi: bool, reading: Optional["ContainerReading"] = None) -> None:
        self.avi = avi
        self.reading = reading
        self._hooks = reading.hooks(0) if reading is not None else (None, None)
        self.stream_type = 0
        self.frames = self.video = self.audio = self.aux = self.damaged = 0
        self.flagged_frames = self.damaged_bytes = self.video_bytes = self.audio_bytes = 0
        self.kinds: Dict[Tuple[int, int], int] = {}
        self.video_codecs: Set[Tuple[int, int]] = set()   # (codec, flags & 0x400)
        self.audio_codecs: Set[int] = set()
        self.sizes: Set[Tuple[int, int]] = set()
        self.rates: Set[int] = set()
        self.sample_rates: Set[int] = set()
        self.bits: Set[int] = set()
        self.channels: Set[int] = set()
        self.first: Optional[tuple] = None   # records of the first and last local times
        self.last: Optional[tuple] = None
        self.problems: List[Problem] = []
        self._open_damage: Optional[Problem] = None
        self._codec_note: Optional[Problem] = None
        self._codec_frames = 0
        self._last_number: Optional[int] = None

    @property
    def notes(self) -> int:
        return sum(p.note for p in self.problems)

    @property
    def clean(self) -> bool:
        return all(p.note for p in self.problems)

    def kind_counts(self) -> Dict[str, int]:
        """Frames by kind name, sorted by name."""
        named: Dict[str, int] = {}
        for (media, sub), n in self.kinds.items():
            name = kind_name(media, sub)
            named[name] = named.get(name, 0) + n
        return dict(sorted(named.items()))

    def take(self, handle: Handle) -> None:
        """Adds every frame waiting on the handle."""
        get = handle._get
        info = r.FrameInfo()
        ref = ctypes.byref(info)
        value = ctypes.c_void_p(handle.value)
        unpack = struct.Struct(r.FRAME_FORMAT).unpack_from
        pointers = r.POINTERS.unpack_from
        at_pointers = r.POINTERS_AT
        locator = handle.locator
        base, size, first_offset, _ = locator.fast
        cursor = locator.cursor
        # Counts by kind and codecs under one number each: (media << 32) | sub,
        # codec << 1 | unrecognised.
        kinds: Dict[int, int] = {}
        video_codecs: Set[int] = set()
        audio_codecs, sizes, rates = self.audio_codecs, self.sizes, self.rates
        sample_rates, bits, channels = self.sample_rates, self.bits, self.channels
        frames = video = audio = aux = damaged = video_bytes = audio_bytes = 0
        first, last = self.first, self.last
        low = first[21] * 1000 + first[22] if first else 0
        high = last[21] * 1000 + last[22] if last else 0
        avi = self.avi
        stream_type = self.stream_type
        number = self._last_number  # of the last video frame
        reading = self.reading
        on_video, on_audio = self._hooks
        while True:
            result = get(value, ref)
            if result:
                if result == 1:
                    break
                raise error(result, "FSX_GetMediaFrame")
            v = unpack(info)
            # Placed as Handle._take places frames (inlined: a call a frame costs more than the rest).
            start, address = pointers(info, at_pointers)
            at = start - base
            if 0 <= at < size:
                offset = first_offset + at
                if offset + v[4] > cursor:
                    cursor = offset + v[4]
            else:
                locator.cursor = cursor
                offset = locator.locate(start, v[4], address, v[5])[0]
                if offset is None:
                    offset = cursor
                cursor = locator.cursor
                base, size, first_offset, _ = locator.fast
            frames += 1
            media, flags = v[0], v[27]
            key = media << 32 | v[1]
            kinds[key] = kinds.get(key, 0) + 1
            if not stream_type:
                stream_type = _detected_stream_type(v, avi)
                if stream_type and reading is not None:
                    on_video, on_audio = reading.hooks(stream_type)
            if media == 1:  # video (media numbers as literals: the loop's names cost a look-up)
                video += 1
                video_bytes += v[5]
                if flags != NO_PAYLOAD:
                    video_codecs.add(v[3] << 1 | (flags >> 10 & 1))
                    if v[10] and v[11]:
                        sizes.add((v[10], v[11]))
                    if v[8]:
                        rates.add(v[8])
                if on_video is not None:
                    on_video(offset if start else None, v[4], v[8])
            elif media == 2:
                audio += 1
                audio_bytes += v[5]
                if flags != NO_PAYLOAD:
                    audio_codecs.add(v[3])
                    sample_rates.add(v[12])
                    bits.add(v[13])
                    channels.add(v[14])
                    if on_audio is not None and address and v[5] and on_audio(ctypes.string_at(address, v[5])):
                        on_audio = None
            elif media == 3:
                aux += 1
            else:
                damaged += 1
            if v[15] >= 1980 and media:
                t = v[21] * 1000 + v[22]
                if first is None or t < low:
                    first, low = v, t
                if last is None or t > high:
                    last, high = v, t
            if self._open_damage is not None:
                self._close_damage(offset)
            if flags:
                self._last_number = number
                self._flagged(v, offset)
                if media == 1 and flags != NO_PAYLOAD:
                    number = v[6]
            elif media == 1:
                number = v[6]
        locator.cursor = cursor
        self.stream_type = stream_type
        self._hooks = on_video, on_audio
        self._last_number = number
        self.first, self.last = first, last
        self.frames += frames
        self.video += video
        self.audio += audio
        self.aux += aux
        self.damaged += damaged
        self.video_bytes += video_bytes
        self.audio_bytes += audio_bytes
        for key, n in kinds.items():
            kind = (key >> 32, key & 0xFFFFFFFF)
            self.kinds[kind] = self.kinds.get(kind, 0) + n
        self.video_codecs |= {(code >> 1, (code & 1) << 10) for code in video_codecs}
        for found in (sample_rates, bits, channels):
            found.discard(0)

    def unrecognised(self, offset: int, length: int) -> None:
        """Bytes dropped while the format was still unknown."""
        self.damaged_bytes += length
        self._note(offset, length, "unrecognised", f"{length} bytes before the format was recognised", 0)

    def tail(self, offset: int, length: int) -> None:
        """Bytes still carried at the end of the input: an unfinished frame."""
        self.damaged_bytes += length
        self._note(offset, length, "truncated", "frame cut off at the end of the input", 0)

    def streams_not_cut(self, streams: Iterable[Tuple[int, int, int]]) -> None:
        """A program stream's audio and video streams that the library does not
        cut, (stream id, offset of its first packet, the stream of its kind
        that is cut): left out, which a user must know (notes)."""
        for sid, offset, cut in streams:
            kind = "audio" if sid < 0xE0 else "video"
            self._note(offset, 0, "stream-not-cut",
                       f"{kind} stream 0x{sid:02X} left out: only the first {kind} stream, 0x{cut:02X}, is cut",
                       0).note = True

    def _note(self, offset: int, length: int, kind: str, detail: str, flags: int) -> Problem:
        p = Problem(offset, length, kind, detail, flags)
        self.problems.append(p)
        return p

    def _close_damage(self, offset: int) -> None:
        # A damaged-data record counts the next frame's sync mark too: the
        # range shown ends where that frame begins.
        d = self._open_damage
        assert d is not None
        if d.offset <= offset < d.offset + d.length:
            cut = d.offset + d.length - offset
            d.length -= cut
            self.damaged_bytes -= cut
            d.detail = f"{d.length} bytes skipped"
        self._open_damage = None

    def _flagged(self, v: tuple, offset: int) -> None:
        media, flags, length = v[0], v[27], v[4]
        if flags & ~_CODEC_FLAG:  # an unrecognised codec alone is no damage
            self.flagged_frames += 1
        if flags == NO_PAYLOAD:
            self._note(offset, length, "bad-header", "frame header refused (checksum or impossible value)", flags)
            return
        if media == MEDIA_DAMAGED:
            self.damaged_bytes += length
            if flags & 0x4:
                self._open_damage = self._note(offset, length, "truncated", "frame cut off at the end of the input",
                                               flags)
            else:
                self._open_damage = self._note(offset, length, "damaged-bytes", f"{length} bytes skipped", flags)
            return
        kind, number = kind_name(media, v[1]), v[6]
        if media == MEDIA_VIDEO:
            if flags & 0x80:
                last = self._last_number
                if last is None:
                    detail = f"frame {number}"
                elif number > last + 1:
                    detail = f"frame {number} follows {last}: {number - last - 1} frames lost"
                else:
                    detail = f"frame {number} follows {last}"
                self._note(offset, length, "sequence-gap", detail, flags)
        if flags & _CHECKSUM_BITS:
            self._note(offset, length, "checksum", f"{kind} frame {number}: {flag_words(flags & _CHECKSUM_BITS)}",
                       flags)
        if flags & 0x4:
            why = "length not trustworthy" if length else "declared length too large"
            self._note(offset, length, "truncated", f"{kind} frame {number}: {why}", flags)
        if flags & 0x40:
            self._note(offset, length, "malformed", f"{kind} frame {number}: impossible header value", flags)
        if flags & _CODEC_FLAG:
            self._codec_frames += 1
            if self._codec_note is None:
                self._codec_note = self._note(offset, length, "unknown-codec", "", _CODEC_FLAG)
                self._codec_note.note = True
            self._codec_note.detail = f"video codec not recognised in {self._codec_frames} frame(s), the first here"


def _detected_stream_type(v: tuple, avi: bool) -> int:
    """The stream type detection chose, as far as the record tells it (0: not).
    Frames of AVI files carry 0 as stream_type, but detection chose the AVI
    codec (1, 3 MJPEG or 4 H.264) as the stream type, and their video frames
    carry that codec. Outside AVI files 1 is no stream type: it marks the key
    pictures a block stream's frames begin at."""
    if not avi:
        return 0 if v[2] == 1 else v[2]
    return v[3] if v[0] == MEDIA_VIDEO and v[3] in (1, 3, 4) else 0
