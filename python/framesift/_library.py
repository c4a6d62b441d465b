"""Finding and loading the framesift shared library, and its 21 functions.

The library is looked for, in this order, and loaded on first use:

1. the path in the environment variable ``FRAMESIFT_LIBRARY`` (the library
   file itself, or the folder that holds it);
2. the package's own folder (a ``libframesift.so`` copied beside
   ``__init__.py``, as a packager may ship it);
3. the system's search path (``libframesift.so.0`` through the dynamic
   loader: ``LD_LIBRARY_PATH``, the loader's cache, e.g. after
   ``cmake --install`` into /usr/local and ``ldconfig``).

:func:`use` names a file before the first use instead.
"""

from __future__ import annotations

import ctypes
import os
import struct
import sys
import threading
from typing import Callable, List, Optional

from . import _records as r
from .errors import LibraryNotFound

ENVIRONMENT = "FRAMESIFT_LIBRARY"

if sys.platform == "win32":
    _NAMES = ["framesift.dll"]
elif sys.platform == "darwin":
    _NAMES = ["libframesift.0.dylib", "libframesift.dylib"]
else:
    _NAMES = ["libframesift.so.0", "libframesift.so"]

# The 32-bit Windows DLL's functions are __stdcall.
_STDCALL = sys.platform == "win32" and struct.calcsize("P") == 4
_Loader = ctypes.WinDLL if _STDCALL else ctypes.CDLL  # type: ignore[attr-defined]
FUNCTYPE = ctypes.WINFUNCTYPE if _STDCALL else ctypes.CFUNCTYPE  # type: ignore[attr-defined]

#: The walk's callback: (const FSX_FrameInfo*, const FSX_IndexRecord*, void*) -> int.
FrameCallback = FUNCTYPE(ctypes.c_int, ctypes.POINTER(r.FrameInfo), ctypes.POINTER(r.IndexRecord),
                         ctypes.c_void_p)

_lock = threading.Lock()
_library: Optional[ctypes.CDLL] = None
_path: Optional[str] = None
_chosen: Optional[str] = None


def use(path: str) -> None:
    """Loads the library from ``path`` from now on (before its first use)."""
    global _chosen
    with _lock:
        if _library is not None and os.path.realpath(path) != os.path.realpath(_path or ""):
            raise RuntimeError(f"the library is already loaded from {_path}")
        _chosen = path


def path() -> str:
    """The file the library was loaded from (loading it if need be)."""
    library()
    assert _path is not None
    return _path


def _candidates() -> List[str]:
    tried: List[str] = []
    if _chosen:
        return [_chosen]
    named = os.environ.get(ENVIRONMENT)
    if named:
        if os.path.isdir(named):
            tried += [os.path.join(named, n) for n in _NAMES]
        else:
            tried.append(named)
        return tried
    here = os.path.dirname(os.path.abspath(__file__))
    tried += [os.path.join(here, n) for n in _NAMES]
    tried += _NAMES  # bare names: the dynamic loader's search
    import ctypes.util  # only here: its import costs a worker process's start-up 10 ms

    found = ctypes.util.find_library("framesift")
    if found:
        tried.append(found)
    return tried


def library() -> ctypes.CDLL:
    """The loaded library, with argument and result types set."""
    global _library, _path
    if _library is not None:
        return _library
    with _lock:
        if _library is not None:
            return _library
        errors = []
        for candidate in _candidates():
            if os.sep in candidate and not os.path.exists(candidate):
                errors.append(f"{candidate}: no such file")
                continue
            try:
                lib = _Loader(candidate)
            except OSError as e:
                errors.append(f"{candidate}: {e}")
                continue
            _declare(lib)
            _path = getattr(lib, "_name", candidate)
            if os.sep not in _path:
                _path = candidate
            _library = lib
            return lib
        raise LibraryNotFound(
            "the framesift library was not found; set FRAMESIFT_LIBRARY to its path "
            "(e.g. build/release/libframesift.so) or install it (cmake --install). Tried: " + "; ".join(errors))


def _declare(lib: ctypes.CDLL) -> None:
    i32, u32, vp = ctypes.c_int32, ctypes.c_uint32, ctypes.c_void_p
    frame = ctypes.POINTER(r.FrameInfo)
    table = {
        "FSX_CreateStream": [u32, ctypes.POINTER(vp)],
        "FSX_CreateFile": [ctypes.c_char_p, ctypes.POINTER(vp)],
        "FSX_Destroy": [vp],
        "FSX_InputData": [vp, vp, i32],
        "FSX_GetNextFrame": [vp, frame],
        "FSX_GetNextAudio": [vp, frame],
        "FSX_GetMediaFrame": [vp, frame],
        "FSX_ClearBuffer": [vp],
        "FSX_GetRemainData": [vp, vp, ctypes.POINTER(u32)],
        "FSX_GetLastError": [vp],
        "FSX_CreateFileIndexEx": [vp, ctypes.POINTER(r.Timeout), i32],
        "FSX_WaitForCreateIndexComplete": [vp],
        "FSX_ParseFile": [vp],
        "FSX_GetIndexByOffset": [vp, u32, ctypes.POINTER(r.IndexRecord)],
        "FSX_ParseIvsFrame": [frame, vp, i32, i32],
        "FSX_EnableError": [vp, i32],
        "FSX_GetFrameCount": [vp, i32],
        "FSX_Reset": [vp, i32],
        "FSX_CallBack": [ctypes.c_char_p, FrameCallback, vp],
        "FSX_CallBackEx": [ctypes.c_char_p, FrameCallback, vp, u32, i32],
        "FSX_CallBackAndAES": [ctypes.c_char_p, FrameCallback, vp, u32, i32, vp],
    }
    for name, args in table.items():
        f = getattr(lib, name)
        f.argtypes = args
        f.restype = ctypes.c_int


def held(name: str) -> Callable[..., int]:
    """The library's function ``name`` called as the frame loops call it:
    without argument conversion (pass ctypes.byref and c_void_p.from_param
    values) and without letting go of the interpreter's lock, which costs
    more than the call itself. Only for calls that never wait on anything a
    Python thread may hold (FSX_GetMediaFrame: a short hand-out under the
    handle's own locks)."""
    flags = ctypes._FUNCFLAG_PYTHONAPI | (ctypes._FUNCFLAG_STDCALL if _STDCALL  # type: ignore[attr-defined]
                                          else ctypes._FUNCFLAG_CDECL)

    class Held(ctypes._CFuncPtr):  # type: ignore[name-defined]
        _flags_ = flags
        _restype_ = ctypes.c_int

    return Held((name, library()))
