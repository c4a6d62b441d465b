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

import datetime
import os
import sys
from dataclasses import dataclass, field
from typing import Iterable, Iterator, List, Optional, Sequence, Tuple, Union

from . import workers as _workers
from .errors import FileRefused, FramesiftError
from .container import has_wall_clock
from .info import format_name
from .recording import Recording
from .progress import Progress, reporter
from .remote import in_this_process, is_url, list_url, scan_url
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
    frames' local times (None for formats without a wall clock: AVI files,
    JXNK frames and program streams, whose records count from 1970 or 2010).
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
    followed, links to folders are not). A URL lists as fsspec lists it:
    a folder's files below it, sorted."""
    listed: List[Tuple[str, Optional[str]]] = []
    for given in paths:
        path = os.fspath(given)
        if is_url(path):
            listed += list_url(path)
            continue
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
    first, last = (s.first, s.last) if has_wall_clock(s.stream_type, s.avi) else (None, None)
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


def scan_listed(listed: Tuple[str, Optional[str]]) -> ScanResult:
    """The result of one listed file: (path, why it cannot be read or None)."""
    path, why = listed
    if why:
        return ScanResult(path, UNREADABLE, why)
    if is_url(path):
        return scan_url(path)
    return scan_file(path)


def _listed(paths: Union[PathLike, Sequence[PathLike]]) -> List[Tuple[str, Optional[str]]]:
    if isinstance(paths, (str, os.PathLike)):
        paths = [paths]
    return list_files(paths)


def scan_iter(paths: Union[PathLike, Sequence[PathLike]], workers: Optional[int] = None,
              progress: Progress = None) -> Iterator[ScanResult]:
    """The results of :func:`scan`, one per file as each is done (not in path
    order with several workers). ``progress``: True for a line on standard
    error, or a callable ``progress(done, total, result)``."""
    listed = _listed(paths)
    report = reporter(progress, len(listed))
    for _, result in _run(listed, workers):
        if report:
            report(result)
        yield result


def _run(listed: List[Tuple[str, Optional[str]]], workers: Optional[int]) -> Iterator[Tuple[int, ScanResult]]:
    workers = workers or os.cpu_count() or 1
    # memory:// holds its files in this process only; an interpreter that
    # cannot be started again (embedded) does the work itself.
    if workers == 1 or len(listed) <= 1 or not sys.executable or \
            any(in_this_process(path) for path, _ in listed):
        for index, item in enumerate(listed):
            yield index, scan_listed(item)
        return
    yield from _workers.run(listed, workers)  # type: ignore[misc]


def scan(paths: Union[PathLike, Sequence[PathLike]], workers: Optional[int] = None,
         progress: Progress = None) -> List[ScanResult]:
    """The summary of every file under the folders and of the files given, in
    path order, ``workers`` files at a time (default: one per core) in worker
    processes (``python -m framesift._worker`` with this interpreter, which
    never import the caller's main module); ``workers=1`` reads them in this
    process. Paths may be fsspec URLs (``http://``, ``file://``,
    ``memory://``, ...: see :mod:`framesift.remote`)."""
    listed = _listed(paths)
    report = reporter(progress, len(listed))
    results: List[Optional[ScanResult]] = [None] * len(listed)
    for index, result in _run(listed, workers):
        if report:
            report(result)
        results[index] = result
    return results  # type: ignore[return-value]
