"""Whole archives: one summary per file, several files at a time.

:func:`scan` reads every file under the folders and the files it is given,
in the order ``framesift check DIR...`` lists them, and answers one
:class:`ScanResult` per file, with what ``framesift check --json`` and
``framesift info --json`` say of it::

    >>> for r in framesift.scan(["/archive/2024-03"], workers=8):
    ...     if r.status:
    ...         print(r.path, r.error or f"{len(r.problems)} problems, {r.damaged_bytes} damaged bytes")

Files in whose first bytes the library recognises no format are listed with
status 3 and ``error`` "format not recognised" (and unreadable ones with the
cause), damaged ones with status 1, clean ones with 0. :func:`framesift.dask.scan`
runs the same per-file work on a Dask cluster.
"""

from __future__ import annotations

import concurrent.futures
import datetime
import io
import multiprocessing
import os
from dataclasses import dataclass, field
from typing import Iterable, List, Optional, Sequence, Tuple, Union

from . import _library
from ._handle import Handle, create_file
from .errors import FramesiftError
from .frame import MEDIA_AUDIO, MEDIA_AUX, MEDIA_DAMAGED, MEDIA_VIDEO, NO_PAYLOAD, Frame, flag_names, flag_words
from .stream import Stream

PathLike = Union[str, "os.PathLike[str]"]

#: Bytes of a file's beginning in which the library must recognise a format
#: (its detection looks at no more than 64 KiB of one push).
HEAD_BYTES = 128 * 1024

CLEAN, DAMAGED, UNREADABLE = 0, 1, 3
_CHECKSUM_BITS = 0x8 | 0x10 | 0x100 | 0x200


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


@dataclass
class ScanResult:
    """The summary of one file.

    ``status``: 0 clean, 1 damaged, 3 unreadable or not recognised (``error``
    says why). ``format``: "jxmf", "jxnk", "start-code", "block", "mpeg-ps",
    "avi"; ``stream_type`` the number detection chose (for AVI files by the
    video codec: 1, 3 MJPEG, 4 H.264). Frame counts by media; ``damaged_bytes`` and ``flagged_frames`` as
    ``framesift info`` counts them; ``first_time`` and ``last_time`` the
    frames' local times (None for formats without a wall clock).
    """

    path: str
    status: int
    error: Optional[str] = None
    format: Optional[str] = None
    stream_type: int = 0
    size: int = 0
    frames: int = 0
    video: int = 0
    audio: int = 0
    aux: int = 0
    damaged: int = 0
    flagged_frames: int = 0
    damaged_bytes: int = 0
    video_bytes: int = 0
    audio_bytes: int = 0
    first_time: Optional[datetime.datetime] = None
    last_time: Optional[datetime.datetime] = None
    problems: List[Problem] = field(default_factory=list)

    @property
    def clean(self) -> bool:
        return self.status == CLEAN


def list_files(paths: Iterable[PathLike]) -> List[Tuple[str, Optional[str]]]:
    """(path, why it cannot be read or None) for each path in order; a folder
    becomes every regular file below it, sorted by path (links to files are
    followed, links to folders are not)."""
    listed: List[Tuple[str, Optional[str]]] = []
    for given in paths:
        path = os.fspath(given)
        try:
            if not os.path.isdir(path):
                os.stat(path)
                listed.append((path, None))
                continue
        except OSError as e:
            listed.append((path, f"cannot open: {e.strerror}"))
            continue
        found: List[Tuple[str, Optional[str]]] = []
        pending = [path]
        while pending:
            folder = pending.pop()
            try:
                with os.scandir(folder) as entries:
                    for entry in entries:
                        try:
                            if entry.is_dir(follow_symlinks=False):
                                pending.append(os.path.join(folder, entry.name))
                            elif entry.is_file():
                                found.append((os.path.join(folder, entry.name), None))
                        except OSError:
                            continue
            except OSError as e:
                found.append((folder, f"cannot read folder: {e.strerror}"))
        listed += sorted(found)
    return listed


def head_problem(path: str) -> Optional[str]:
    """None when the library recognises a format in the file's first bytes, else why not."""
    try:
        with io.open(path, "rb") as f:
            head = f.read(HEAD_BYTES)
    except OSError as e:
        return f"cannot open: {e.strerror}"
    if not head:
        return "empty input"
    with Stream(65536) as probe:
        try:
            probe.push(head)
        except FramesiftError as e:
            if e.code == -20:
                return "format not recognised"
            raise
    return None


def _is_avi(head: bytes) -> bool:
    return head[:4] == b"RIFF" and head[8:12] == b"AVI "


def _format_name(stream_type: int, head: bytes) -> str:
    if _is_avi(head):
        return "avi"
    names = {1: "avi", 3: "jxnk", 4: "start-code", 5: "block", 7: "mpeg-ps", 8: "jxmf"}
    return names.get(stream_type, f"type-{stream_type}" if stream_type else "unknown")


def _detected_stream_type(f: Frame, avi: bool) -> int:
    """The stream type detection chose, as far as the frame tells it (0: not).
    Frames of AVI files carry 0 as stream_type, but detection chose the AVI
    codec (1, 3 MJPEG or 4 H.264) as the stream type, and their video frames
    carry that codec. Outside AVI files 1 is no stream type: it marks the key
    pictures a block stream's frames begin at."""
    if not avi:
        return 0 if f.stream_type == 1 else f.stream_type
    return f.codec if f.media_type == MEDIA_VIDEO and f.codec in (1, 3, 4) else 0


class _Summary:
    """What one pass over a file's frames finds, as the tool's check and info find it."""

    def __init__(self, result: ScanResult, avi: bool) -> None:
        self.r = result
        self.avi = avi
        self.open_damage: Optional[Problem] = None
        self.codec_note: Optional[Problem] = None
        self.codec_frames = 0
        self.last_number: Optional[int] = None
        self.first = self.last = 0

    def note(self, offset: int, length: int, kind: str, detail: str, flags: int) -> Problem:
        p = Problem(offset, length, kind, detail, flags)
        self.r.problems.append(p)
        return p

    def add(self, f: Frame, offset: int) -> None:
        r = self.r
        r.frames += 1
        media, flags = f.media_type, f.error_flags
        if not r.stream_type:
            r.stream_type = _detected_stream_type(f, self.avi)
        if media == MEDIA_VIDEO:
            r.video += 1
            r.video_bytes += f.payload_length
        elif media == MEDIA_AUDIO:
            r.audio += 1
            r.audio_bytes += f.payload_length
        elif media == MEDIA_AUX:
            r.aux += 1
        else:
            r.damaged += 1
        if f.year >= 1980 and media != MEDIA_DAMAGED:
            t = f.timestamp * 1000 + f.millisecond
            if r.first_time is None or t < self.first:
                self.first, r.first_time = t, f.time
            if r.last_time is None or t > self.last:
                self.last, r.last_time = t, f.time
        # A damaged-data record counts the next frame's sync mark too: the
        # range shown ends where that frame begins.
        d = self.open_damage
        if d is not None:
            if d.offset <= offset < d.offset + d.length:
                cut = d.offset + d.length - offset
                d.length -= cut
                r.damaged_bytes -= cut
                d.detail = f"{d.length} bytes skipped"
            self.open_damage = None
        if flags & ~0x400:  # an unrecognised codec alone is no damage
            r.flagged_frames += 1
        length = f.frame_length
        if flags == NO_PAYLOAD:
            self.note(offset, length, "bad-header", "frame header refused (checksum or impossible value)", flags)
            return
        if media == MEDIA_DAMAGED:
            r.damaged_bytes += length
            if flags & 0x4:
                self.open_damage = self.note(offset, length, "truncated", "frame cut off at the end of the input",
                                             flags)
            else:
                self.open_damage = self.note(offset, length, "damaged-bytes", f"{length} bytes skipped", flags)
            return
        kind, number = f.kind, f.frame_number
        if media == MEDIA_VIDEO:
            if flags & 0x80:
                last = self.last_number
                if last is None:
                    detail = f"frame {number}"
                elif number > last + 1:
                    detail = f"frame {number} follows {last}: {number - last - 1} frames lost"
                else:
                    detail = f"frame {number} follows {last}"
                self.note(offset, length, "sequence-gap", detail, flags)
            self.last_number = number
        if flags & _CHECKSUM_BITS:
            self.note(offset, length, "checksum", f"{kind} frame {number}: {flag_words(flags & _CHECKSUM_BITS)}",
                      flags)
        if flags & 0x4:
            why = "length not trustworthy" if length else "declared length too large"
            self.note(offset, length, "truncated", f"{kind} frame {number}: {why}", flags)
        if flags & 0x40:
            self.note(offset, length, "malformed", f"{kind} frame {number}: impossible header value", flags)
        if flags & 0x400:
            self.codec_frames += 1
            if self.codec_note is None:
                self.codec_note = self.note(offset, length, "unknown-codec", "", 0x400)
                self.codec_note.note = True
            self.codec_note.detail = f"video codec not recognised in {self.codec_frames} frame(s), the first here"


def scan_file(path: PathLike) -> ScanResult:
    """The summary of one file (status 3 with the cause when it cannot be read)."""
    path = os.fspath(path)
    problem = head_problem(path)
    if problem:
        return ScanResult(path, UNREADABLE, problem)
    try:
        with io.open(path, "rb") as f:
            head = f.read(12)
            size = os.fstat(f.fileno()).st_size
        from .recording import Recording
        result = ScanResult(path, CLEAN, size=size)
        summary = _Summary(result, _is_avi(head))
        with Recording(path) as rec:
            rec._parse()
            handle: Handle = rec._handle
            locator = handle.locator
            for frame in handle.frames(None, False, payloads=False):
                summary.add(frame, frame.offset if frame.offset is not None else locator.cursor)
    except OSError as e:
        return ScanResult(path, UNREADABLE, f"cannot open: {e.strerror}")
    except FramesiftError as e:
        why = {-20: "format not recognised", -12: "empty input"}.get(e.code, str(e))
        return ScanResult(path, UNREADABLE, why)
    result.format = _format_name(result.stream_type, head)
    result.status = DAMAGED if any(not p.note for p in result.problems) else CLEAN
    return result


def _scan_listed(listed: Tuple[str, Optional[str]]) -> ScanResult:
    path, why = listed
    return ScanResult(path, UNREADABLE, why) if why else scan_file(path)


def _use_library(path: str) -> None:
    _library.use(path)


def scan(paths: Union[PathLike, Sequence[PathLike]], workers: Optional[int] = None) -> List[ScanResult]:
    """The summary of every file under the folders and of the files given, in
    path order, ``workers`` files at a time (default: one per core) in worker
    processes; ``workers=1`` reads them in this process."""
    if isinstance(paths, (str, os.PathLike)):
        paths = [paths]
    listed = list_files(paths)
    workers = workers or os.cpu_count() or 1
    if workers == 1 or len(listed) <= 1:
        return [_scan_listed(item) for item in listed]
    context = multiprocessing.get_context("spawn")  # safe beside threads of the caller
    chunk = max(1, len(listed) // (workers * 8))
    with concurrent.futures.ProcessPoolExecutor(min(workers, len(listed)), mp_context=context,
                                                initializer=_use_library, initargs=(_library.path(),)) as pool:
        return list(pool.map(_scan_listed, listed, chunksize=chunk))
