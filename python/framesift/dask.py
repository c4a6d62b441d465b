"""Whole archives on a Dask cluster: the per-file work of :func:`framesift.scan`
run by the workers of a ``distributed`` scheduler, with the same results.

    >>> from distributed import Client
    >>> client = Client("tcp://scheduler:8786")
    >>> results = framesift.dask.scan(["/archive/site-a"], client)

The files must be readable under the same paths on the workers (shared
storage), and each worker must find the framesift library by the package's
rule (``FRAMESIFT_LIBRARY``, the package's folder, the system's search path),
or be told with ``library=``. Needs Dask's distributed scheduler: on Debian
``apt-get install python3-dask python3-distributed``; elsewhere
``pip install dask distributed``.
"""

from __future__ import annotations

import os
from typing import TYPE_CHECKING, List, Optional, Sequence, Tuple, Union

try:
    import distributed
except ImportError as e:  # pragma: no cover - the message is the point
    raise ImportError("framesift.dask needs Dask's distributed scheduler: apt-get install python3-dask "
                      "python3-distributed (Debian), or pip install dask distributed") from e

from . import _library
from .scan import PathLike, ScanResult, _scan_listed, list_files

if TYPE_CHECKING:
    from distributed import Client


def _scan_batch(batch: List[Tuple[str, Optional[str]]], library: Optional[str]) -> List[ScanResult]:
    if library:
        _library.use(library)
    return [_scan_listed(item) for item in batch]


def scan(paths: Union[PathLike, Sequence[PathLike]], client: Union["Client", str], batch: int = 16,
         library: Optional[str] = None) -> List[ScanResult]:
    """The summary of every file, as :func:`framesift.scan` gives it, worked out
    on the cluster of ``client`` (a ``distributed.Client`` or a scheduler's
    address), ``batch`` files per task. The files are listed here, in path order."""
    if isinstance(paths, (str, os.PathLike)):
        paths = [paths]
    own = isinstance(client, str)
    cluster: distributed.Client = distributed.Client(client) if own else client  # type: ignore[assignment]
    try:
        listed = list_files(paths)
        batches = [listed[i:i + batch] for i in range(0, len(listed), batch)]
        futures = cluster.map(_scan_batch, batches, library=library, pure=False)
        results: List[ScanResult] = []
        for part in cluster.gather(futures):
            results += part
        return results
    finally:
        if own:
            cluster.close()
