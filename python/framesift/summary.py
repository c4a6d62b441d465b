"""One pass over a recording's frames: the counts, codecs, sizes, rates, time
span and problems that ``framesift info`` and ``framesift check`` report.

The pass works on the records a batch at a time (no Frame objects, no
payloads): a batch of clean frames is counted with C-level built-ins over its
columns, the others record by record, a flagged one with its problem notes.
"""

from __future__ import annotations

import ctypes
import struct
import sys
from dataclasses import dataclass
from itertools import compress, repeat
from operator import add, eq, mul
from typing import TYPE_CHECKING, Dict, Iterable, List, Optional, Sequence, Set, Tuple

from . import _records as r
from ._batch import RecordBatch
from ._handle import Handle
from .frame import MEDIA_DAMAGED, MEDIA_VIDEO, NO_PAYLOAD, flag_names, flag_words, kind_name
from .locator import Locator

if TYPE_CHECKING:
    from .container import ContainerReading

_CHECKSUM_BITS = 0x8 | 0x10 | 0x100 | 0x200
_CODEC_FLAG = 0x400
_unpack = struct.Struct(r.FRAME_FORMAT).unpack_from
_pointers = r.reader("FrameStart", "Payload").unpack_from
_DATED = (1980).__le__
# The words of the record from FrameRate to Year (rate, codec variant, width,
# height, sample rate, bits per sample, channels, year): read as whole
# words, they make a record's signature with its media type and codec.
_WIDTH = 8 if r.SIZE % 8 == 0 else 4
_SIGNED_FROM = r.AT["FrameRate"] // _WIDTH * _WIDTH
_SIGNED_TO = r.AT["Month"]
_SIGNED_SKIP = r.AT["FrameRate"] - _SIGNED_FROM
_signed = struct.Struct("=BBHHHBBH").unpack_from
assert r.AT["Year"] - r.AT["FrameRate"] == 10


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
        self._signatures: Dict[tuple, bool] = {}  # of the clean batches' records, whether dated: see _clean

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
        locator = handle.locator
        for batch, offsets in handle.batches():
            if offsets is None:
                if self._open_damage is None and self._clean(batch, locator):
                    continue
                column = batch.column
                offsets = locator.place(column("FrameStart"), column("FrameLength"), column("Payload"),
                                        column("PayloadLength"), at_cursor=True)
            self._each(batch, offsets)
        for found in (self.sample_rates, self.bits, self.channels):
            found.discard(0)

    def _clean(self, batch: RecordBatch, locator: Locator) -> bool:
        """Adds a batch of clean frames (no flags, no damaged data) that lie in
        the region frames are placed in, with C-level built-ins over its
        columns: False (nothing added) for any other batch."""
        if self.reading is not None and (not self.stream_type or self._hooks != (None, None)):
            return False  # frames the container reading is shown one by one
        column, n = batch.column, batch.count
        flags = column("ErrorFlags")
        if flags.count(0) != n:
            return False
        media = column("MediaType")
        if 0 in media:
            return False
        starts = column("FrameStart")
        base, size, first, _ = locator.fast
        if not size or min(starts) < base or max(starts) >= base + size:
            return False
        locator.placed(starts, column("FrameLength"), first - base)
        if not self.stream_type:
            self._detect(batch)
        for (m, sub), count in batch.kinds(media):
            self.kinds[(m, sub)] = self.kinds.get((m, sub), 0) + count
            if m == 1:
                self.video += count
            elif m == 2:
                self.audio += count
            else:
                self.aux += count
        self.frames += n
        # The codecs, sizes, rates and audio formats, from the distinct (media,
        # codec, the words of rate..width, height..sample rate, bits..year).
        dated = True
        seen = self._signatures
        for signature in set(zip(media, column("Codec"), *batch.span(_SIGNED_FROM, _SIGNED_TO))):
            if signature in seen:
                dated = dated and seen[signature]
                continue
            m, codec = signature[:2]
            rate, _, width, height, sample_rate, bits, channels, year = _signed(
                b"".join(w.to_bytes(_WIDTH, sys.byteorder) for w in signature[2:]), _SIGNED_SKIP)
            seen[signature] = year >= 1980
            dated = dated and year >= 1980
            if m == 1:
                self.video_codecs.add((codec, 0))
                if width and height:
                    self.sizes.add((width, height))
                if rate:
                    self.rates.add(rate)
            elif m == 2:
                self.audio_codecs.add(codec)
                self.sample_rates.add(sample_rate)
                self.bits.add(bits)
                self.channels.add(channels)
        lengths = column("PayloadLength")
        total = sum(lengths)
        if 2 in media:
            audio = sum(compress(lengths, map(eq, media, repeat(2, n))))
            self.audio_bytes += audio
            total -= audio
        at = -1
        for _ in range(media.count(3)):  # aux frames: few
            at = media.index(3, at + 1)
            total -= lengths[at]
        self.video_bytes += total
        self._times(batch, dated)
        if 1 in media:
            self._last_number = batch.fields(n - 1 - media[::-1].index(1))[6]
        return True

    def _times(self, batch: RecordBatch, dated: bool) -> None:
        """The first and last local times with a clean batch's: the first
        record of the lowest and of the highest time (seconds * 1000 +
        milliseconds), kept where it is earlier (later) than the one before."""
        column, n = batch.column, batch.count
        first, last = self.first, self.last
        seconds, milliseconds = column("Timestamp"), column("Millisecond")
        if dated and max(milliseconds) < 1000 and (first is None or first[22] < 1000) and \
                (last is None or last[22] < 1000):
            # The times' order is that of (seconds, milliseconds); a second
            # of the batch that another batch had is looked into only then.
            second = min(seconds)
            if first is None or second < first[21]:
                self.first = batch.fields(_earliest(seconds, milliseconds, second, min))
            elif second == first[21]:
                pair = min(zip(seconds, milliseconds))
                if pair[1] < first[22]:
                    self.first = batch.fields(list(zip(seconds, milliseconds)).index(pair))
            second = max(seconds)
            if last is None or second > last[21]:
                self.last = batch.fields(_earliest(seconds, milliseconds, second, max))
            elif second == last[21]:
                pair = max(zip(seconds, milliseconds))
                if pair[1] > last[22]:
                    self.last = batch.fields(list(zip(seconds, milliseconds)).index(pair))
            return
        times = list(map(add, map(mul, seconds, repeat(1000, n)), milliseconds))
        at: Sequence[int] = range(n)
        if not dated:
            kept = list(map(_DATED, column("Year")))
            at = list(compress(at, kept))
            times = list(compress(times, kept))
        if not times:
            return
        v = batch.fields(at[times.index(min(times))])
        if first is None or v[21] * 1000 + v[22] < first[21] * 1000 + first[22]:
            self.first = v
        v = batch.fields(at[times.index(max(times))])
        if last is None or v[21] * 1000 + v[22] > last[21] * 1000 + last[22]:
            self.last = v

    def _detect(self, batch: RecordBatch) -> None:
        """The stream type, from the first record that tells it."""
        for i in range(batch.count):
            self.stream_type = _detected_stream_type(batch.fields(i), self.avi)
            if self.stream_type:
                return

    def _each(self, batch: RecordBatch, offsets: Sequence[Optional[int]]) -> None:
        """Adds a batch of records one by one (placed at offsets)."""
        kinds, video_codecs = self.kinds, self.video_codecs
        audio_codecs, sizes, rates = self.audio_codecs, self.sizes, self.rates
        sample_rates, bits, channels = self.sample_rates, self.bits, self.channels
        first, last = self.first, self.last
        low = first[21] * 1000 + first[22] if first else 0
        high = last[21] * 1000 + last[22] if last else 0
        avi = self.avi
        number = self._last_number  # of the last video frame
        reading = self.reading
        on_video, on_audio = self._hooks
        at = range(0, batch.count * r.SIZE, r.SIZE)
        records = zip(map(_unpack, repeat(batch.bytes), at), map(_pointers, repeat(batch.bytes), at), offsets)
        for v, (start, address), offset in records:
            self.frames += 1
            media, flags = v[0], v[27]
            key = (media, v[1])
            kinds[key] = kinds.get(key, 0) + 1
            if not self.stream_type:
                self.stream_type = _detected_stream_type(v, avi)
                if self.stream_type and reading is not None:
                    on_video, on_audio = reading.hooks(self.stream_type)
            if media == 1:  # video (media numbers as literals: the loop's names cost a look-up)
                self.video += 1
                self.video_bytes += v[5]
                if flags != NO_PAYLOAD:
                    video_codecs.add((v[3], flags & _CODEC_FLAG))
                    if v[10] and v[11]:
                        sizes.add((v[10], v[11]))
                    if v[8]:
                        rates.add(v[8])
                if on_video is not None:
                    on_video(offset if start else None, v[4], v[8])
            elif media == 2:
                self.audio += 1
                self.audio_bytes += v[5]
                if flags != NO_PAYLOAD:
                    audio_codecs.add(v[3])
                    sample_rates.add(v[12])
                    bits.add(v[13])
                    channels.add(v[14])
                    if on_audio is not None and address and v[5] and on_audio(ctypes.string_at(address, v[5])):
                        on_audio = None
            elif media == 3:
                self.aux += 1
            else:
                self.damaged += 1
            if v[15] >= 1980 and media:
                t = v[21] * 1000 + v[22]
                if first is None or t < low:
                    first, low = v, t
                if last is None or t > high:
                    last, high = v, t
            if self._open_damage is not None:
                self._close_damage(offset)  # type: ignore[arg-type]
            if flags:
                self._last_number = number
                self._flagged(v, offset)  # type: ignore[arg-type]
                if media == 1 and flags != NO_PAYLOAD:
                    number = v[6]
            elif media == 1:
                number = v[6]
        self._hooks = on_video, on_audio
        self._last_number = number
        self.first, self.last = first, last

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


def _earliest(seconds: List[int], milliseconds: List[int], second: int, pick) -> int:
    """The first record of second whose milliseconds are the lowest (pick
    min) or highest (max)."""
    at = seconds.index(second)
    count = seconds.count(second)
    if count == 1:
        return at
    end = len(seconds) - seconds[::-1].index(second)
    if end - at == count:  # the records of that second come one after another (as a recording's do)
        part = milliseconds[at:end]
        return at + part.index(pick(part))
    return pick(compress(range(len(seconds)), map(eq, seconds, repeat(second))), key=milliseconds.__getitem__)


def _detected_stream_type(v: tuple, avi: bool) -> int:
    """The stream type detection chose, as far as the record tells it (0: not).
    Frames of AVI files carry 0 as stream_type, but detection chose the AVI
    codec (1, 3 MJPEG or 4 H.264) as the stream type, and their video frames
    carry that codec. Outside AVI files 1 is no stream type: it marks the key
    pictures a block stream's frames begin at."""
    if not avi:
        return 0 if v[2] == 1 else v[2]
    return v[3] if v[0] == MEDIA_VIDEO and v[3] in (1, 3, 4) else 0
