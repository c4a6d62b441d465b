"""Messages between :func:`framesift.scan` and its worker processes: pickled
objects behind a 4-byte length, over a pipe."""

from __future__ import annotations

import pickle
import struct
from typing import Any, BinaryIO, Optional

_LENGTH = struct.Struct("<I")


def send(out: BinaryIO, message: Any) -> None:
    data = pickle.dumps(message, protocol=pickle.HIGHEST_PROTOCOL)
    out.write(_LENGTH.pack(len(data)) + data)
    out.flush()


def _read(source: BinaryIO, n: int) -> Optional[bytes]:
    data = b""
    while len(data) < n:
        part = source.read(n - len(data))
        if not part:
            return None
        data += part
    return data


def receive(source: BinaryIO) -> Any:
    """The next message, or None at the end of the input."""
    head = _read(source, _LENGTH.size)
    if head is None:
        return None
    data = _read(source, _LENGTH.unpack(head)[0])
    return None if data is None else pickle.loads(data)
