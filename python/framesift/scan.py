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
from .errors import FileRefused, FramesiftError
from .info import format_name
from .recording import Recording
from .summary import Problem, Summary

PathLike = Union[str, "os.PathLike[str]"]

CLEAN, DAMAGED, UNREADABLE = 0, 1, 3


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


def scan_file(path: PathLike) -> ScanResult:
    """The summary of one file (status 3 with the cause when it cannot be read)."""
    path = os.fspath(path)
    try:
        with Recording(path) as rec:
            summary = rec._summarize(own=True)
            size = rec.size
    except FileRefused as e:
        return ScanResult(path, UNREADABLE, e.cause)
    except OSError as e:
        return ScanResult(path, UNREADABLE, f"cannot open: {e.strerror}")
    except FramesiftError as e:
        why = {-20: "format not recognised", -12: "empty input"}.get(e.code, str(e))
        return ScanResult(path, UNREADABLE, why)
    return result_of(path, size, summary)


def result_of(path: str, size: int, s: Summary) -> ScanResult:
    """The ScanResult of a summary."""
    first, last = s.first, s.last
    return ScanResult(
        path, CLEAN if s.clean else DAMAGED, format=format_name(s.stream_type, s.avi), stream_type=s.stream_type,
        size=size, frames=s.frames, video=s.video, audio=s.audio, aux=s.aux, damaged=s.damaged,
        flagged_frames=s.flagged_frames, damaged_bytes=s.damaged_bytes, video_bytes=s.video_bytes,
        audio_bytes=s.audio_bytes, first_time=_time(first) if first else None,
        last_time=_time(last) if last else None, problems=s.problems)


def _time(v: tuple) -> Optional[datetime.datetime]:
    try:
        return datetime.datetime(v[15], v[16], v[17], v[18], v[19], v[20], v[22] * 1000)
    except ValueError:
        return None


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
