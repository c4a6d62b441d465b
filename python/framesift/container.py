"""The tool's own reading of a recording, beside the library's records: what
the container's headers and stamps say that the records do not carry, or
carry as whole numbers and placeholders (the records keep their values).

An AVI file's header list gives its exact picture rate (the video stream
header's dwRate / dwScale) and its audio's format (WAVEFORMATEX); a program
stream's PES stamps give its time and picture rate, and its audio's MPEG
frame headers the audio's format. Rows of formats without a wall clock (AVI
files, JXNK frames, program streams) are timed in seconds from the start.

Every rule here is the framesift tool's, section by section as in
tools/cli: Rate, AudioCodec, MpegAudioHeader, PesPackets (as ProgramClock
reads them), PsStreams, AviHeader,
AviSlots, ProgramClock, ContainerReading and ElapsedClock (with Names'
HasWallClock), so that ``rec.info`` and the ranges of ``rec.frames()`` by
seconds give what ``framesift info --json`` and ``framesift frames --json``
give. It reads the file's bytes (a memory map) and nothing else.
"""

from __future__ import annotations

import math
import re
import struct
from dataclasses import dataclass
from typing import Callable, Dict, Iterator, List, Optional, Tuple

# ---------------------------------------------------------------- rounding


def _round(x: float) -> float:
    """To the nearest whole number, halves away from zero (C's round)."""
    if x < 0:
        return -_round(-x)
    f = int(x)
    return float(f + 1 if x - f >= 0.5 else f)


def to_milliseconds(seconds: float) -> float:
    """Seconds to the millisecond, as rows and info show them."""
    return _round(seconds * 1000) / 1000


# -------------------------------------------------------------------- Rate

_MAX_NUM, _MAX_DEN = 1 << 32, 1 << 20  # bounds of the tool's exact arithmetic


class Rate:
    """A picture rate as an exact fraction of pictures a second (12.5 = 25/2,
    29.97 = 30000/1001); unknown when num is 0."""

    __slots__ = ("num", "den")

    def __init__(self, pictures: int = 0, seconds: int = 1) -> None:
        self.num, self.den = 0, 1
        if not pictures or not seconds:
            return
        g = math.gcd(pictures, seconds)
        pictures //= g
        seconds //= g
        while pictures >= _MAX_NUM or seconds >= _MAX_DEN:  # a fraction no container writes: near enough
            pictures = (pictures + 1) // 2
            seconds = (seconds + 1) // 2
        h = math.gcd(pictures, seconds)
        self.num, self.den = pictures // h, seconds // h

    @staticmethod
    def from_interval_90k(ticks: float) -> "Rate":
        """The rate whose picture interval is nearest 'ticks' of a 90 kHz clock:
        a whole number, n * 1000 / 1001 or a half, third, quarter or fifth when
        one lies within half a tick of it, else 90000 / the ticks rounded."""
        if not ticks > 0:
            return Rate()
        fps = 90000.0 / ticks
        for den in (1, 1001, 2, 3, 4, 5):
            scale = 1.001 if den == 1001 else float(den)
            num = int(_round(fps * scale)) * (1000 if den == 1001 else 1)
            if not num:
                continue
            if abs(90000.0 * den / num - ticks) <= 0.5:
                return Rate(num, den)
        whole = int(_round(ticks))
        return Rate(90000, whole) if whole else Rate()

    @property
    def known(self) -> bool:
        return self.num != 0

    def rounded(self) -> float:
        """Pictures a second to 3 decimals (29.97)."""
        return _round((self.num / self.den if self.num else 0.0) * 1000) / 1000

    def fraction(self) -> str:
        """"30000/1001", "25/1"."""
        return f"{self.num}/{self.den}" if self.num else ""

    def microseconds_at(self, k: int) -> int:
        """µs from the first picture to picture k, rounded."""
        if not self.num:
            return 0
        total = abs(k) * self.den
        us = total // self.num * 1000000 + (total % self.num * 1000000 + self.num // 2) // self.num
        return -us if k < 0 else us

    def __eq__(self, other: object) -> bool:
        return isinstance(other, Rate) and (self.num, self.den) == (other.num, other.den)

    def __hash__(self) -> int:
        return hash((self.num, self.den))

    def __lt__(self, other: "Rate") -> bool:
        a, b = self.num * other.den, other.num * self.den
        return a < b or (a == b and self.den < other.den)

    def __repr__(self) -> str:
        return f"Rate({self.num}/{self.den})"


# -------------------------------------------------------------- AudioCodec


@dataclass(frozen=True)
class AudioCodec:
    name: str   # libavcodec's name: "pcm_alaw", "pcm_s16le", "mp2", ...
    bits: int   # bits a sample of a sample format; 0 for MPEG audio
    layer: int  # MPEG audio: 1, 2 or 3; 0 for sample formats


_CODECS = {c.name: c for c in (
    AudioCodec("pcm_alaw", 8, 0), AudioCodec("pcm_mulaw", 8, 0), AudioCodec("pcm_s16le", 16, 0),
    AudioCodec("pcm_s16be", 16, 0), AudioCodec("pcm_u8", 8, 0), AudioCodec("pcm_s8", 8, 0),
    AudioCodec("pcm_s24le", 24, 0), AudioCodec("pcm_s32le", 32, 0), AudioCodec("pcm_f32le", 32, 0),
    AudioCodec("mp1", 0, 1), AudioCodec("mp2", 0, 2), AudioCodec("mp3", 0, 3))}
_PCM_BY_BITS = {8: "pcm_u8", 16: "pcm_s16le", 24: "pcm_s24le", 32: "pcm_s32le"}


def codec_of_wave_format(tag: int, bits: int) -> Optional[AudioCodec]:
    """The codec of an AVI stream format (wFormatTag, wBitsPerSample); None
    when the table has none for it."""
    if tag == 0x0001:
        name = _PCM_BY_BITS.get(bits)
    elif tag == 0x0003:
        name = "pcm_f32le" if bits == 32 else None
    else:
        # 0x0050: MPEG-1 Layer I or II (the frame headers tell which)
        name = {0x0006: "pcm_alaw", 0x0007: "pcm_mulaw", 0x0050: "mp2", 0x0055: "mp3"}.get(tag)
    return _CODECS.get(name) if name else None


def codec_of_mpeg_layer(layer: int) -> Optional[AudioCodec]:
    return _CODECS.get({1: "mp1", 2: "mp2", 3: "mp3"}.get(layer, ""))


# --------------------------------------------------------- MpegAudioHeader


@dataclass
class MpegAudioHeader:
    """The 4-byte frame header of MPEG-1/2 audio (Layer I, II, III)."""

    layer: int      # 1, 2 or 3
    rate: int       # samples a second
    channels: int
    samples: int    # in the frame
    bit_rate: int   # bits a second
    length: int     # bytes of the frame, header included


_KBITS = (
    ((0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448),  # MPEG-1: Layer I
     (0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384),     # Layer II
     (0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320)),     # Layer III
    ((0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256),     # MPEG-2: Layer I
     (0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160),          # Layers II and III
     (0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160)))
_HZ = (44100, 48000, 32000)


def parse_mpeg_audio(p: bytes, at: int = 0, n: Optional[int] = None) -> Optional[MpegAudioHeader]:
    """The header of the 4 bytes at p[at] (of n bytes from at); None when they are none."""
    if n is None:
        n = len(p) - at
    if n < 4 or p[at] != 0xFF or (p[at + 1] & 0xE0) != 0xE0:
        return None
    b1, b2, b3 = p[at + 1], p[at + 2], p[at + 3]
    version, layer = (b1 >> 3) & 3, (b1 >> 1) & 3  # version 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    bitrate, freq, padding, mode = b2 >> 4, (b2 >> 2) & 3, (b2 >> 1) & 1, b3 >> 6
    if version == 1 or layer == 0 or bitrate == 0 or bitrate == 15 or freq == 3:
        return None
    mpeg1 = version == 3
    layer = 4 - layer
    rate = _HZ[freq] >> (0 if mpeg1 else 1 if version == 2 else 2)
    bit_rate = _KBITS[0 if mpeg1 else 1][layer - 1][bitrate] * 1000
    if layer == 1:
        samples = 384
        length = (12 * bit_rate // rate + padding) * 4
    else:
        samples = 576 if layer == 3 and not mpeg1 else 1152
        length = (samples // 8) * bit_rate // rate + padding
    if length <= 4:
        return None
    return MpegAudioHeader(layer, rate, 1 if mode == 3 else 2, samples, bit_rate, length)


class MpegAudioSearch:
    """The first confirmed MPEG audio frame header in bytes that grow: a
    header whose frame is followed by the header of another frame of the same
    layer and rate. ``find()`` after each growth answers what a search of all
    the bytes so far would (positions already refused are not tried again)."""

    def __init__(self) -> None:
        self.data = bytearray()
        self._scanned = 0                 # positions below were tried
        self._waiting: List[int] = []     # headers whose frame runs past the bytes so far

    def find(self) -> Optional[MpegAudioHeader]:
        p, n = self.data, len(self.data)
        waiting, self._waiting = self._waiting, []
        for i in waiting:
            h = self._confirmed(p, i, n)
            if h is not None:
                return h
        i = self._scanned
        while i + 4 <= n:
            i = p.find(b"\xff", i, n - 3)
            if i < 0:
                break
            h = self._confirmed(p, i, n)
            if h is not None:
                return h
            i += 1
        self._scanned = max(self._scanned, n - 3)
        return None

    def _confirmed(self, p: bytearray, i: int, n: int) -> Optional[MpegAudioHeader]:
        h = parse_mpeg_audio(p, i, n - i)
        if h is None:
            return None
        if i + h.length + 4 > n:
            self._waiting.append(i)  # confirmed or not once more bytes come
            return None
        following = parse_mpeg_audio(p, i + h.length, n - i - h.length)
        return h if following is not None and following.layer == h.layer and following.rate == h.rate else None


# -------------------------------------------------------------- PesPackets

NO_STAMP = None


def _stamp(p, i: int) -> int:
    """The 33-bit stamp of the 5 bytes at p[i] (marker bits passed over)."""
    return ((p[i] >> 1) & 7) << 30 | p[i + 1] << 22 | (p[i + 2] >> 1) << 15 | p[i + 3] << 7 | p[i + 4] >> 1


def _pes_header(p, h: int, end: int) -> Tuple[int, Optional[int], Optional[int]]:
    """(payload start, PTS, DTS) of the PES packet whose header begins at
    p[h] and which ends at end: stamps None when the header has none, DTS the
    PTS when only that is given. MPEG-2 and MPEG-1 packet headers."""
    pts = dts = NO_STAMP
    if h < end and (p[h] & 0xC0) == 0x80:  # MPEG-2 header: flags, header data length, PTS
        if h + 3 <= end:
            flags, data = p[h + 1], p[h + 2]
            if flags & 0x80 and data >= 5 and h + 8 <= end:
                pts = _stamp(p, h + 3)
            if (flags & 0xC0) == 0xC0 and data >= 10 and h + 13 <= end:
                dts = _stamp(p, h + 8)
            h += 3 + data
        else:
            h = end
    else:  # MPEG-1 header: stuffing, buffer size, time stamps
        k = 0
        while h < end and p[h] == 0xFF and k < 16:
            h += 1
            k += 1
        if h < end and (p[h] & 0xC0) == 0x40:
            h += 2
        if h < end and (p[h] & 0xE0) == 0x20:
            if h + 5 <= end:
                pts = _stamp(p, h)
            if p[h] & 0x10 and h + 10 <= end:
                dts = _stamp(p, h + 5)
            h += 10 if p[h] & 0x10 else 5
        elif h < end and p[h] == 0x0F:
            h += 1
    return h, pts, pts if dts is NO_STAMP else dts


def first_video_stamp(p, i: int, n: int, video_id: int) -> Tuple[int, Optional[int], Optional[int]]:
    """(video stream, PTS, DTS) of the first packet with a PTS and a payload
    of the video stream in the program-stream bytes p[i:n]: the stream is
    video_id, or (video_id -1) the first video stream (E0 to EF) met with a
    payload; PTS None when no packet of it has one. The packets as the tool
    reads them: pack headers, system headers and other packets are passed
    over by their lengths, anything else byte by byte; a packet whose length
    runs past the bytes is cut at their end."""
    find = p.find
    while i + 4 <= n:
        if p[i + 2] != 1 or p[i + 1] or p[i]:
            i = find(b"\x00\x00\x01", i + 1, n)
            if i < 0:
                break
            continue
        sid = p[i + 3]
        if sid == 0xBA:  # pack header: MPEG-2 (14 bytes and stuffing) or MPEG-1 (12 bytes)
            if i + 14 <= n and p[i + 4] >> 6 == 1:
                i += 14 + (p[i + 13] & 7)
            else:
                i += 12 if i + 12 <= n and p[i + 4] >> 4 == 2 else 4
            continue
        if sid < 0xBB:  # no packet start code
            i += 4
            continue
        if i + 6 > n:
            break
        length = p[i + 4] << 8 | p[i + 5]
        end = min(n, i + 6 + length) if length else n
        if 0xE0 <= sid <= 0xEF and (video_id < 0 or sid == video_id):
            h, pts, dts = _pes_header(p, i + 6, end)
            if h < end:
                video_id = sid
                if pts is not NO_STAMP:
                    return video_id, pts, dts
        i = end
    return video_id, NO_STAMP, NO_STAMP


# --------------------------------------------------------------- PsStreams


class PsStreams:
    """The audio and video streams of a program stream that the library does
    not cut. It cuts the first audio stream (0xC0..0xDF) and the first video
    stream (0xE0..0xEF) met in a program (a program ends at the end code
    00 00 01 B9); every other one is named once, with the offset of its
    first packet. Fed the input in pieces of any size: a walk by lengths over
    pack headers and packets; where the bytes hold no pack header or packet,
    the search for the next pack start code takes over."""

    def __init__(self) -> None:
        self.pos = 0              # bytes fed
        self._skip = 0            # bytes still to pass over (the rest of a packet)
        self._searching = True    # looking for a pack start code
        self._acc = 0xFFFFFFFF
        self._unit = bytearray(14)  # the header of a pack or packet read so far
        self._have = 0
        self._unit_at = 0
        self._audio = self._video = 0  # the program's first streams (0: none yet)
        self._named: set = set()
        #: (stream id, offset of its first packet, the stream of its kind cut there), in the order met.
        self.not_cut: List[Tuple[int, int, int]] = []

    def feed(self, p) -> None:
        """The next bytes of the input."""
        i, n = 0, len(p)
        while i < n:
            if self._skip:
                k = min(self._skip, n - i)
                i += k
                self.pos += k
                self._skip -= k
                continue
            if self._searching:
                # The next byte 0xBA, and whether the three before it (some
                # perhaps of the piece before) make it a pack start code.
                hit = p.find(b"\xba", i, n)
                end = hit + 1 if hit >= 0 else n
                acc = self._acc
                for k in range(end - min(end - i, 4), end):
                    acc = (acc << 8 | p[k]) & 0xFFFFFFFF
                self._acc = acc
                self.pos += end - i
                i = end
                if acc != 0x000001BA:
                    continue
                self._searching = False
                self._unit_at = self.pos - 4
                self._unit[0:4] = b"\x00\x00\x01\xba"
                self._have = 4
                if self._header(self._unit, 0, 4):
                    self._have = 0
                continue
            if self._have == 0 and n - i >= 14:
                # A whole header at hand: decided where it lies.
                self._unit_at = self.pos
                k = self._header(p, i, n - i)
                i += k
                self.pos += k
                continue
            if self._have == 0:
                self._unit_at = self.pos
            self._unit[self._have] = p[i]
            self._have += 1
            i += 1
            self.pos += 1
            if self._header(self._unit, 0, self._have):
                self._have = 0

    def _header(self, u, at: int, have: int) -> int:
        """A pack header or packet whose first have bytes are at u[at]: what it
        is, once enough of it is at hand. Answers the bytes of its header used
        (the rest of it is passed over), 0 while more are needed."""
        if have < 4:
            return 0
        sid = u[at + 3]
        if u[at] or u[at + 1] or u[at + 2] != 1 or sid < 0xB9:
            # No pack header or packet here: search on from these bytes.
            self._searching = True
            self._acc = u[at] << 24 | u[at + 1] << 16 | u[at + 2] << 8 | sid
            return 4
        if sid == 0xB9:  # the program ends: the next one has streams of its own
            self._audio = self._video = 0
            return 4
        if sid == 0xBA:
            # MPEG-1: 12 bytes; MPEG-2: 14 and the stuffing its last byte counts.
            if have < 5:
                return 0
            mpeg1 = (u[at + 4] & 0xF0) == 0x20
            length = 12 if mpeg1 else 14
            if have < length:
                return 0
            self._skip = 0 if mpeg1 else u[at + 13] & 7
            return length
        if have < 6:
            return 0
        self._skip = u[at + 4] << 8 | u[at + 5]
        if 0xC0 <= sid <= 0xDF:
            if not self._audio:
                self._audio = sid
            elif sid != self._audio:
                self._noted(sid, self._audio)
        elif 0xE0 <= sid <= 0xEF:
            if not self._video:
                self._video = sid
            elif sid != self._video:
                self._noted(sid, self._video)
        return 6

    def _noted(self, sid: int, cut: int) -> None:
        if sid not in self._named:
            self._named.add(sid)
            self.not_cut.append((sid, self._unit_at, cut))

    @staticmethod
    def of_file(data) -> List[Tuple[int, int, int]]:
        """The streams not cut of a whole file's bytes. None when they hold no
        start code of an audio or video stream other than the first of each
        kind (a search at memory speed): every packet is then of those two;
        else the walk's."""
        first = [_FIRST_AUDIO.search(data), _FIRST_VIDEO.search(data)]
        cut = {m.group()[3] for m in first if m is not None}
        others = bytes(sorted(set(range(0xC0, 0xF0)) - cut))
        # Such codes also stand by chance inside payloads (MPEG audio holds
        # them): one is a packet only where the packets of its pack, walked
        # by their lengths from the pack header before it, reach it.
        for hit in re.finditer(b"\\x00\\x00\\x01[" + re.escape(others) + b"]", data):
            if PsStreams._packet_at(data, hit.start()):
                streams = PsStreams()
                streams.feed(data)
                return streams.not_cut
        return []

    @staticmethod
    def _packet_at(data, at: int) -> bool:
        """Whether the walk of the pack that holds ``at`` (from the last pack
        header before it, by the lengths of its header and packets) may stop
        at ``at``: False only where it passes over it."""
        i = data.rfind(b"\x00\x00\x01\xba", 0, at)
        if i < 0:
            return True
        while i < at:
            if i + 6 > len(data) or data[i] or data[i + 1] or data[i + 2] != 1:
                return True  # off the packets: the walk searches, and may find it
            sid = data[i + 3]
            if sid == 0xBA:
                if (data[i + 4] & 0xF0) == 0x20:
                    i += 12
                elif i + 14 <= len(data):
                    i += 14 + (data[i + 13] & 7)
                else:
                    return True
            elif sid < 0xB9:
                return True
            elif sid == 0xB9:
                i += 4
            else:
                i += 6 + (data[i + 4] << 8 | data[i + 5])
        return i == at


_FIRST_AUDIO = re.compile(b"\\x00\\x00\\x01[\\xc0-\\xdf]")
_FIRST_VIDEO = re.compile(b"\\x00\\x00\\x01[\\xe0-\\xef]")


# --------------------------------------------------------------- AviHeader


def _le32(p, i: int) -> int:
    return p[i] | p[i + 1] << 8 | p[i + 2] << 16 | p[i + 3] << 24


def _le16(p, i: int) -> int:
    return p[i] | p[i + 1] << 8


def _chunks(p, at: int, n: int) -> Iterator[Tuple[bytes, int, int]]:
    """(id, data start, size) of each chunk of the list body p[at:at + n]; a
    chunk that runs past the body is cut at its end."""
    i = 0
    while i + 8 <= n:
        size = _le32(p, at + i + 4)
        have = n - i - 8
        yield bytes(p[at + i:at + i + 4]), at + i + 8, min(size, have)
        if size >= have:
            return
        i += 8 + size + (size & 1)


@dataclass
class AviAudioStream:
    format_tag: int = 0
    channels: int = 0
    sample_rate: int = 0
    bytes_per_second: int = 0
    block_align: int = 0
    bits_per_sample: int = 0
    codec: Optional[AudioCodec] = None  # None: not one of the tool's codecs


class AviHeader:
    """What an AVI file's header list says of its first video stream (its
    rate, dwRate / dwScale) and first audio stream (its WAVEFORMATEX)."""

    def __init__(self) -> None:
        self.video_rate: Optional[Rate] = None   # None: no video stream
        self.audio: Optional[AviAudioStream] = None

    @staticmethod
    def parse(p, n: int) -> Optional["AviHeader"]:
        """The header of a file's first n bytes; None when they begin no AVI
        file or hold no whole stream list."""
        n = min(n, len(p))
        if n < 12 or p[0:4] != b"RIFF" or p[8:12] != b"AVI ":
            return None
        h = AviHeader()
        for cid, data, size in _chunks(p, 12, n - 12):
            if cid != b"LIST" or size < 4 or p[data:data + 4] != b"hdrl":
                continue
            for sid, sdata, ssize in _chunks(p, data + 4, size - 4):
                if sid == b"LIST" and ssize >= 4 and p[sdata:sdata + 4] == b"strl":
                    h._stream(p, sdata + 4, ssize - 4)
        return h if h.video_rate is not None or h.audio is not None else None

    def _stream(self, p, at: int, n: int) -> None:
        strh = strf = None
        strh_size = strf_size = 0
        for cid, data, size in _chunks(p, at, n):
            if cid == b"strh" and strh is None:
                strh, strh_size = data, size
            if cid == b"strf" and strf is None:
                strf, strf_size = data, size
        if strh is None or strh_size < 36:
            return
        kind = p[strh:strh + 4]
        if kind == b"vids" and self.video_rate is None:
            self.video_rate = Rate(_le32(p, strh + 24), _le32(p, strh + 20))  # dwRate / dwScale
        elif kind == b"auds" and self.audio is None and strf is not None and strf_size >= 16:
            a = AviAudioStream(_le16(p, strf), _le16(p, strf + 2), _le32(p, strf + 4), _le32(p, strf + 8),
                               _le16(p, strf + 12), _le16(p, strf + 14))
            # WAVE_FORMAT_EXTENSIBLE: the format is the first two bytes of
            # the SubFormat GUID after cbSize, wValidBitsPerSample and dwChannelMask.
            tag = _le16(p, strf + 24) if a.format_tag == 0xFFFE and strf_size >= 40 else a.format_tag
            a.codec = codec_of_wave_format(tag, a.bits_per_sample)
            self.audio = a


# ---------------------------------------------------------------- AviSlots

_MAX_WALK = 4096  # chunks walked between two pictures at most: more is no ordinary file


_CHUNK_HEADER = struct.Struct("<4sI")


def _video_chunk(cid: bytes) -> bool:
    return cid[2:4] in (b"dc", b"db")


class AviSlots:
    """The frame slots of an AVI file's video: whether each picture begins its
    chunk (an MPEG-4 chunk may pack a P- and a B-VOP, which the library cuts
    into two frames) and the empty video chunks before it (writers put them
    where frames were dropped). Chunk headers are read from the file's bytes."""

    def __init__(self, data) -> None:
        self.data = data
        self.size = len(data)
        self.chunk = self.next = self.chunk_size = 0  # the last picture's chunk data, the chunk after it
        self.stream = b""                             # the video stream's number, "00"

    def _header(self, at: int) -> Optional[Tuple[bytes, int]]:
        return _CHUNK_HEADER.unpack_from(self.data, at) if at + 8 <= self.size else None

    def place(self, offset: int, length: int) -> Tuple[bool, int]:
        """(begins its chunk, empty video chunks before it) of the picture whose
        data (length bytes) begins at offset."""
        if self.next and self.chunk < offset < self.chunk + self.chunk_size:
            return False, 0  # a second picture inside the last picture's chunk
        header = offset - 8 if offset >= 8 else 0
        found = self._header(header) if offset >= 8 else None
        # The picture's own chunk header must be where its data is.
        if found is None or found[1] < length or not _video_chunk(found[0]):
            self.next = 0
            return True, 0
        cid, size = found
        walk_from = self.next
        self.chunk, self.chunk_size = offset, size
        self.next = offset + size + (size & 1)
        if not walk_from:
            self.stream = cid[:2]
            return True, 0
        skipped, at, step = 0, walk_from, 0
        while at < header:
            if step == _MAX_WALK:
                return True, 0
            found = self._header(at)
            if found is None:
                return True, 0
            cid, n = found
            step += 1
            if cid == b"LIST":
                at += 12  # into the list ('rec ' lists of chunks)
                continue
            if n == 0 and cid[:2] == self.stream and _video_chunk(cid):
                skipped += 1
            at += 8 + n + (n & 1)
        return True, skipped if at == header else 0  # a walk that misses the picture's header counts nothing


# ------------------------------------------------------------ ProgramClock

_WRAP = 1 << 33         # stamps are 33 bits of 90 kHz
_STEP_KINDS = 64        # distinct decoding-stamp steps kept
AUDIO_HEAD = 16384      # audio bytes searched for a frame header


class ProgramClock:
    """The time of a program stream as its PES stamps tell it, counted from the
    first picture's presentation stamp, its picture rate (the interval its
    decoding stamps step by), and its audio as its MPEG audio frame headers
    tell it."""

    def __init__(self) -> None:
        self.started = False
        self.video_id = -1  # the stream the library takes: the first video stream met
        self.origin = self._last = self._wraps = 0
        self.row = 0.0      # seconds from the first picture of the last video frame
        self._have_dts = False
        self._last_dts = 0
        self._steps: Dict[int, int] = {}
        self._audio_search = MpegAudioSearch()
        self.audio_done = False
        self.audio_codec: Optional[AudioCodec] = None
        self.audio_header: Optional[MpegAudioHeader] = None

    def _unwrap(self, stamp: int) -> int:
        t = stamp + self._wraps * _WRAP
        if not self.started and not self._have_dts:
            return t
        if t < self._last - _WRAP // 2:
            t += _WRAP
            self._wraps += 1
        elif t > self._last + _WRAP // 2 and self._wraps > 0:
            t -= _WRAP  # a stamp from before the last wrap
        if t > self._last:
            self._last = t
        return t

    def video(self, p, at: int, length: int) -> None:
        """A video frame: its bytes p[at:at + length]. The first stamp of the
        frame is the picture it begins."""
        self.video_id, pts, dts = first_video_stamp(p, at, min(at + length, len(p)), self.video_id)
        if pts is NO_STAMP:
            return
        if not self.started and not self._have_dts:
            self._last = pts
        t = self._unwrap(pts)
        d = t if dts == pts else self._unwrap(dts)
        if not self.started:
            self.started = True
            self.origin = t
        self.row = (t - self.origin) / 90000.0
        if self._have_dts and d > self._last_dts:
            step = d - self._last_dts
            if len(self._steps) < _STEP_KINDS or step in self._steps:
                self._steps[step] = self._steps.get(step, 0) + 1
        self._have_dts = True
        self._last_dts = d

    def audio(self, payload: bytes) -> bool:
        """An audio frame's payload; True once no more are needed."""
        if self.audio_done:
            return True
        search = self._audio_search
        search.data += payload[:AUDIO_HEAD - len(search.data)]
        # A header is confirmed by the next one, or by a first packet that it
        # fills exactly (packets of one frame each).
        h = search.find()
        if h is None:
            h = parse_mpeg_audio(payload)
            if h is not None and h.length != len(payload):
                h = None
        if h is not None:
            self.audio_header = h
            self.audio_codec = codec_of_mpeg_layer(h.layer)
        if self.audio_codec is not None or len(search.data) >= AUDIO_HEAD:
            self.audio_done = True
            self._audio_search = MpegAudioSearch()
        return self.audio_done

    def _fit(self, interval: float, slack: float, per_interval: float):
        """The steps that are a whole number of ``interval`` to within
        ``slack`` ticks plus ``per_interval`` a picture: how many, and the
        mean interval they give."""
        count, ticks, intervals = 0, 0.0, 0.0
        for step, n in sorted(self._steps.items()):
            multiple = _round(step / interval)
            if multiple < 1 or abs(step - multiple * interval) > slack + multiple * per_interval:
                continue
            count += n
            ticks += float(step) * float(n)
            intervals += multiple * float(n)
        return count, (ticks / intervals if intervals > 0 else 0.0)

    def picture_rate(self) -> Rate:
        """Unknown until two pictures were stamped. Where several pictures
        share a packet only the first is stamped, so a step may span several
        intervals: the interval is the smallest step divided by the fewest
        pictures that make nearly every step (19 in 20) a whole number of
        intervals, to a tick and a half. The smallest step over k is off by
        up to 1/k of a tick, which a step of m intervals multiplies by m: the
        steps are first matched with that much room, then again, to a tick
        and a half, against the mean interval of those matched (23.976 a
        second makes steps of two lengths)."""
        if not self._steps:
            return Rate()
        total = sum(self._steps.values())
        smallest = float(min(self._steps))
        for k in range(1, 17):
            interval = smallest / k
            if interval < 90000.0 / 1000:
                break  # over 1000 pictures a second: no picture rate
            rough, mean = self._fit(interval, 1.5, 1.0 / k)
            if rough * 20 < total * 19:
                continue
            fine, mean = self._fit(mean, 1.5, 0.0)
            if fine * 20 >= total * 19:
                return Rate.from_interval_90k(mean)
        return Rate()


# -------------------------------------------------------- ContainerReading

#: The bytes the tool reads of a file's beginning at once (its first piece),
#: in which it looks for an AVI header list.
FIRST_PIECE = 4 << 20
MEDIA_VIDEO, PROGRAM_STREAM, JXNK = 1, 7, 3


def has_wall_clock(stream_type: int, avi: bool) -> bool:
    """Whether the format's frames carry the date and time of the recording.
    AVI files and JXNK frames carry none (what the library fills in counts
    from 1970), nor do program streams (the library counts from 2010): their
    rows count seconds from the start instead."""
    return not avi and stream_type != JXNK and stream_type != PROGRAM_STREAM


@dataclass
class AudioReading:
    """The audio of a recording as the container tells it."""

    codec: str
    sample_rate: int = 0
    channels: int = 0
    bits_per_sample: int = 0
    bit_rate: int = 0  # 0: not told


class ContainerReading:
    """What the file's container says beyond the records, as far as the
    frames shown to it tell: ``data`` the file's bytes, ``avi`` whether they
    begin an AVI file. A summary hands it, through :meth:`hooks`, the video
    rows of formats without a wall clock and the first audio payloads of a
    program stream; ``start`` and ``end`` are then the seconds of the first
    and last video rows (None before the first)."""

    def __init__(self, data, avi: bool) -> None:
        self.data = data
        self.avi_file = avi
        self.avi = AviHeader.parse(data, FIRST_PIECE)
        # An MPEG-1 pack header begins 0010 where an MPEG-2 one begins 01.
        pack = data.find(b"\x00\x00\x01\xba", 0, min(len(data), FIRST_PIECE) - 1)
        self.mpeg1_system = pack >= 0 and data[pack + 4] >> 4 == 2
        self.program: Optional[ProgramClock] = None
        self.clock = ElapsedClock(self)
        self.start: Optional[float] = None
        self.end: Optional[float] = None

    def hooks(self, stream_type: int) -> Tuple[Optional[Callable[[Optional[int], int, int], None]],
                                                Optional[Callable[[bytes], bool]]]:
        """(video row, audio payload) callables for the frames of a recording
        whose stream type is known to be stream_type (0: not yet), or None
        where the frames need not be shown: video(offset or None, frame
        length, record rate) for each video frame (offset None where the frame
        has no bytes); audio(payload) for the audio frames with a payload
        until it answers True."""
        if stream_type == PROGRAM_STREAM and self.program is None:
            self.program = ProgramClock()
        program = self.program
        return (None if has_wall_clock(stream_type, self.avi_file) else self.video_row,
                program.audio if program is not None and not program.audio_done else None)

    def video_row(self, offset: Optional[int], length: int, record_rate: int) -> None:
        t = self.clock.video(offset, length, record_rate)
        if self.start is None or self.end is None:
            self.start = self.end = t
        elif t > self.end:
            self.end = t
        elif t < self.start:
            self.start = t

    def video_rate(self) -> Rate:
        """The picture rate the container tells: an AVI file's header, a program
        stream's stamps; unknown for the formats whose records alone tell it."""
        if self.avi is not None and self.avi.video_rate is not None:
            return self.avi.video_rate
        if self.program is not None:
            return self.program.picture_rate()
        return Rate()

    def container_audio(self) -> Optional[AudioReading]:
        """The audio as the container tells it (an AVI file's audio stream, the
        MPEG audio headers of a program stream's audio once found); None where
        it does not."""
        if self.avi is not None and self.avi.audio is not None:
            s = self.avi.audio
            return AudioReading(s.codec.name if s.codec else f"wave-format-0x{s.format_tag:04x}", s.sample_rate,
                                s.channels, 0 if s.codec and not s.codec.bits else s.bits_per_sample,
                                s.bytes_per_second * 8 & 0xFFFFFFFF)
        program = self.program
        if program is not None and program.audio_codec is not None and program.audio_header is not None:
            h = program.audio_header
            return AudioReading(program.audio_codec.name, h.rate, h.channels, 0, h.bit_rate)
        return None


# ------------------------------------------------------------ ElapsedClock

_DEFAULT_RATE = 25


class ElapsedClock:
    """When each row of a recording happened, in seconds from the start.

    Formats timed by a rate (AVI files, JXNK frames) count by the exact
    picture rate: video frame k at k / rate, the rate of the AVI file's stream
    header, else the frame's own record rate or the last one given, else 25
    (in AVI files the empty video chunks of dropped frames count as slots,
    and a picture packed into the chunk of the one before shares its slot);
    every other row is at the time of the video frame before it (0 before
    the first). Program streams count from the first picture's PES stamp: a
    video row at its own stamp, the others at the last video row's. The
    wall-clock formats take the rows' own date and time less the first dated
    row's; a row without a date has none."""

    def __init__(self, reading: ContainerReading) -> None:
        self.reading = reading
        self.slots = AviSlots(reading.data) if reading.avi_file else None
        # Counted: the rate, the slot of the last video frame since the rate
        # last changed, the µs before that, the time of the last video frame.
        self.rate = Rate()
        self._container_rate: Optional[Rate] = None  # the AVI header's, once asked
        self.slot = 0
        self.counted = False
        self.base_us = 0
        self.last_video = 0.0
        # Rows: the stream type as far as the frames told it; the first dated row in ms.
        self.stream_type = 0
        self.origin: Optional[int] = None

    def video(self, offset: Optional[int], length: int, record_rate: int) -> float:
        """The seconds of a video row of a format without a wall clock (offset
        None: the frame has no bytes)."""
        program = self.reading.program
        if program is not None:
            if offset is not None and length:
                program.video(self.reading.data, offset, length)
            return to_milliseconds(program.row)
        empty_before = 0
        if self.slots is not None and offset is not None:
            chunk_start, empty_before = self.slots.place(offset, length)
            if not chunk_start:
                return self.last_video
        rate = self._container_rate
        if rate is None:  # the formats timed by a rate: their header's stays
            rate = self._container_rate = self.reading.video_rate()
        last = self.rate
        if not rate.num:
            if record_rate:
                rate = last if last.den == 1 and last.num == record_rate else Rate(record_rate, 1)
            else:
                rate = last if last.num else Rate(_DEFAULT_RATE, 1)
        slot = self.slot + 1 + empty_before if self.counted else 0
        self.counted = True
        if rate is not last and (rate.num != last.num or rate.den != last.den):
            # The frames so far keep the times they had; this one is where the old rate puts it.
            self.base_us += self.rate.microseconds_at(slot)
            slot = 0
            self.rate = rate
        self.slot = slot
        self.last_video = to_milliseconds((self.base_us + self.rate.microseconds_at(slot)) / 1e6)
        return self.last_video

    def row(self, v: tuple, offset: Optional[int]) -> Optional[float]:
        """The seconds of the next row (every row in order: v the record's
        fields as _records.FRAME_FORMAT unpacks them); None for a row of a
        wall-clock format without a date."""
        avi = self.reading.avi_file
        if not self.stream_type and not avi and v[2] != 1:
            self.stream_type = v[2]
        if v[2] == PROGRAM_STREAM and self.reading.program is None:
            self.reading.program = ProgramClock()
        program = self.reading.program
        if program is not None:
            if v[0] == MEDIA_VIDEO:
                return self.video(offset, v[4], v[8])
            return to_milliseconds(program.row)
        if has_wall_clock(self.stream_type, avi):
            if not v[15]:
                return None
            ms = v[21] * 1000 + v[22]
            if self.origin is None:
                self.origin = ms
            return (ms - self.origin) / 1000
        if v[0] == MEDIA_VIDEO:
            return self.video(offset, v[4], v[8])
        return self.last_video
