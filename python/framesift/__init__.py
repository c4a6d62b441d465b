"""framesift: the frames of video recorders' recordings, from Python.

A pure-Python package over the framesift library's C interface (ctypes on
``libframesift.so``). The library is found by the rule of
:mod:`framesift._library`: the environment variable ``FRAMESIFT_LIBRARY``,
then the package's own folder, then the system's search path.

    >>> import framesift
    >>> with framesift.open("samples/jxmf-clean.jxmf") as rec:
    ...     for frame in rec.frames(kind="key"):
    ...         print(frame.offset, frame.width, frame.height, frame.time)
    ...     keys = rec.index()
    >>> with framesift.Stream() as stream:
    ...     stream.push(first_bytes)
    ...     frames = list(stream.frames())
    >>> results = framesift.scan(["/archive"], workers=8)
    >>> table = framesift.to_dataframe(results)
"""

from ._library import path as library_path, use as use_library
from .errors import (FileMissing, FileRefused, FormatNotRecognised, FramesiftError, HandleClosed, IndexTimeout,
                     IsAFolder, LibraryNotFound, NoPermission, NotAFile, NotReady)
from .frame import KINDS, Frame, flag_names, kind_name
from .index import IndexEntry, unpack_time
from .ivs import Ivs, IvsObject, IvsObjectEx, IvsTable
from .recording import Recording, open
from .dataframe import to_dataframe
from .scan import Problem, ScanResult, list_files, scan, scan_file, scan_iter
from .stream import Stream
from .walk import WalkPosition, WalkStep, walk, walk_each

__version__ = "0.1.0"

__all__ = [
    "open", "Recording", "Stream", "Frame", "KINDS", "flag_names", "kind_name",
    "IndexEntry", "unpack_time", "Ivs", "IvsObject", "IvsObjectEx", "IvsTable",
    "walk", "walk_each", "WalkStep", "WalkPosition",
    "scan", "scan_iter", "scan_file", "list_files", "ScanResult", "Problem", "to_dataframe",
    "FramesiftError", "FormatNotRecognised", "HandleClosed", "IndexTimeout", "NotReady",
    "FileRefused", "FileMissing", "IsAFolder", "NoPermission", "NotAFile",
    "LibraryNotFound", "library_path", "use_library",
]
