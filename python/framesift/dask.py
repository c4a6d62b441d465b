"""Whole archives on a Dask cluster: the per-file work of :func:`framesift.scan`
run by the workers of a ``distributed`` scheduler, with the same results.

    >>> results = framesift.dask.scan(["/archive/site-a"], "tcp://scheduler:8786")
    >>> for r in framesift.dask.scan_iter(["http://nas/archive/"], client, progress=True):
    ...     print(r.path, r.status)          # as each file is done
    >>> table = framesift.to_dataframe(results)

Local paths must be readable under the same paths on the workers (shared
storage); fsspec URLs (``http://``, ``s3://``, ...) are read by the workers
themselves, so no shared storage is needed (``memory://`` exists in one
process: use a client with ``processes=False``). Each worker must find the
framesift library by the package's rule (``FRAMESIFT_LIBRARY``, the
package's folder, the system's search path), or be told with ``library=``.
Needs Dask's distributed scheduler: on Debian ``apt-get install python3-dask
python3-distributed``; elsewhere ``pip install dask distributed``.
"""

from __future__ import annotations

import os
from typing import TYPE_CHECKING, Iterator, List, Optional, Sequence, Tuple, Union

try:
    import distributed
except ImportError as e:  # pragma: no cover - the message is the point
    raise ImportError("framesift.dask needs Dask's distributed scheduler: apt-get install python3-dask "
                      "python3-distributed (Debian), or pip install dask distributed") from e

from . import _library
from .dataframe import to_dataframe
from .progress import Progress, reporter
from .scan import PathLike, ScanResult, list_files, scan_listed

if TYPE_CHECKING:
    from distributed import Client

__all__ = ["scan", "scan_iter", "to_dataframe"]

Batch = List[Tuple[int, Tuple[str, Optional[str]]]]


def _scan_batch(batch: Batch, library: Optional[str]) -> List[Tuple[int, ScanResult]]:
    if library:
        _library.use(library)
    return [(index, scan_listed(item)) for index, item in batch]


def _batches(paths: Union[PathLike, Sequence[PathLike]], batch: int) -> Tuple[int, List[Batch]]:
    if isinstance(paths, (str, os.PathLike)):
        paths = [paths]
    listed = list(enumerate(list_files(paths)))
    return len(listed), [listed[i:i + batch] for i in range(0, len(listed), batch)]


def _run(paths, client, batch: int, library: Optional[str]) -> Iterator[Tuple[int, int, ScanResult]]:
    """(total, index, result) of every file, as the batches finish."""
    own = isinstance(client, str)
    cluster: distributed.Client = distributed.Client(client) if own else client  # type: ignore[assignment]
    try:
        total, batches = _batches(paths, batch)
        futures = cluster.map(_scan_batch, batches, library=library, pure=False)
        for future in distributed.as_completed(futures):
            for index, result in future.result():
                yield total, index, result
    finally:
        if own:
            cluster.close()


def scan_iter(paths: Union[PathLike, Sequence[PathLike]], client: Union["Client", str], batch: int = 16,
              library: Optional[str] = None, progress: Progress = None) -> Iterator[ScanResult]:
    """The results of :func:`scan`, one per file, as their batches finish on
    the cluster. ``progress``: True for a line on standard error, or a
    callable ``progress(done, total, result)``."""
    report = None
    for total, _, result in _run(paths, client, batch, library):
        if progress and report is None:
            report = reporter(progress, total)
        if report:
            report(result)
        yield result


def scan(paths: Union[PathLike, Sequence[PathLike]], client: Union["Client", str], batch: int = 16,
         library: Optional[str] = None, progress: Progress = None) -> List[ScanResult]:
    """The summary of every file, as :func:`framesift.scan` gives it, worked out
    on the cluster of ``client`` (a ``distributed.Client`` or a scheduler's
    address), ``batch`` files per task. The files are listed here; the list
    comes in path order."""
    results: List[Optional[ScanResult]] = []
    report = None
    for total, index, result in _run(paths, client, batch, library):
        if not results:
            results = [None] * total
            report = reporter(progress, total)
        if report:
            report(result)
        results[index] = result
    return results  # type: ignore[return-value]
