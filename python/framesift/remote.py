"""Recordings named by fsspec URLs: ``http://``, ``file://``, ``memory://``
and any filesystem fsspec knows (``s3://`` through s3fs, untested here).

The bytes are read through fsspec and pushed to the library in pieces, as
the ``framesift`` tool reads a file (the one way, in ``_feed``), so the last
frames come out as in a parse of the whole file. No worker needs the file
under a path of its own.

fsspec is needed only for URLs (Debian's ``python3-fsspec``; ``http://``
also needs ``python3-aiohttp`` and ``python3-requests``).
"""

from __future__ import annotations

import re
from typing import List, Optional, Tuple

from ._feed import read_to_end
from .errors import FramesiftError
from .container import PROGRAM_STREAM
from .filecheck import HEAD_BYTES, head_problem
from .summary import Summary, is_avi

_URL = re.compile(r"^[A-Za-z][A-Za-z0-9+.\-]*://")


def is_url(path: str) -> bool:
    return bool(_URL.match(path))


def in_this_process(path: str) -> bool:
    """Whether the URL's files exist in this process only (``memory://``)."""
    return path.startswith("memory://")


def _fsspec():
    try:
        import fsspec
    except ImportError as e:
        raise ImportError("URLs need fsspec: apt-get install python3-fsspec (and python3-aiohttp "
                          "python3-requests for http://), or pip install fsspec") from e
    return fsspec


def list_url(url: str) -> List[Tuple[str, Optional[str]]]:
    """(url, why it cannot be read or None): a folder becomes its files, sorted."""
    fs, root = _fsspec().core.url_to_fs(url)
    try:
        # An HTTP server's folder is a page of links, which only a final "/"
        # tells from a file (fsspec would read a file whole to find links).
        web = "http" in fs.protocol
        if root.endswith("/") if web else fs.isdir(root):
            return [(fs.unstrip_protocol(p), None) for p in sorted(fs.find(root))]
        if not fs.exists(root):
            return [(url, "cannot open: No such file or directory")]
    except OSError as e:
        return [(url, f"cannot open: {e.strerror or e}")]
    return [(url, None)]


def summarize_pushed(source, summary: Summary, head: bytes = b"") -> int:
    """Pushes the bytes of a file-like source (after head, its first bytes
    read already) and adds every frame to the summary; answers the bytes
    read. FormatNotRecognised when none of them holds a format."""
    feed = read_to_end(source, summary.take, head, lambda: summary.stream_type)
    for offset, length in feed.dropped:
        summary.unrecognised(offset, length)
    if feed.tail[1]:
        summary.tail(*feed.tail)
    if summary.stream_type == PROGRAM_STREAM:
        summary.streams_not_cut(feed.streams.not_cut)
    return feed.read


def scan_url(url: str):
    """The ScanResult of the file at an fsspec URL, read through fsspec."""
    from .scan import UNREADABLE, ScanResult, result_of

    fsspec = _fsspec()
    # Read from the start to the end: over HTTP without range requests.
    options = {"block_size": 0} if url.startswith(("http://", "https://")) else {}
    try:
        with fsspec.open(url, "rb", **options) as source:
            head = source.read(HEAD_BYTES)
            problem = head_problem(head)
            if problem:
                return ScanResult(url, UNREADABLE, problem)
            summary = Summary(is_avi(head))
            size = summarize_pushed(source, summary, head)
    except FramesiftError as e:
        why = {-20: "format not recognised", -12: "empty input"}.get(e.code, str(e))
        return ScanResult(url, UNREADABLE, why)
    except (OSError, ValueError) as e:
        return ScanResult(url, UNREADABLE, f"cannot open: {getattr(e, 'strerror', None) or e}")
    return result_of(url, size, summary)
