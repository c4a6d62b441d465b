"""Where a frame begins in the input, from where the library's record points.

A frame that lies in bytes whose address is known (a piece pushed, the
library's copy of a file) is placed by its address: the fast region, whose
payloads are also sliced out of one view. Frames the library copied
elsewhere (its stream buffer, for frames that straddle two pushes) are found
by their first bytes among the bytes carried from the previous push, from
where the last frame ended. The address of the library's copy of a file is
learnt from the first frame found by its bytes, and trusted once the frames
placed by it have shown the file's bytes there.
"""

from __future__ import annotations

import ctypes
from itertools import repeat
from operator import add, sub
from typing import List, Optional, Sequence, Tuple

_HEAD = 32          # bytes compared to find a frame
_WINDOW = 65536     # how far past the last frame a frame is looked for
_CHECK = 16         # bytes compared for a frame placed by an address not yet trusted
_TRUST = 8          # frames that must agree before an address is trusted
_MARK = 4           # bytes of a sync mark
_PENDING = 1 << 16  # frames placed that the cursor may take in later

string_at = ctypes.string_at


class Locator:
    """Offsets of frames in one input, in the order the library hands them out.

    ``fast``: (address, length, offset in the input, view or None) of the
    region whose frames are placed by address alone; view, when given, holds
    the region's bytes for payload slices.
    """

    def __init__(self) -> None:
        self._cursor = 0
        # Batches placed in the fast region whose ends are not in the cursor
        # yet: (starts, lengths, shift), a frame ending at start + length + shift.
        self._ends: List[Tuple[Sequence[int], Sequence[int], int]] = []
        self._pending = 0
        self.fast: Tuple[int, int, int, Optional[memoryview]] = (0, 0, 0, None)
        # Bytes frames are looked for in: (bytes-like with find, offset in the input).
        self._search: List[Tuple[object, int]] = []
        # A file whose copy by the library is learnt: its bytes and size, and
        # the learnt address with the frames that agreed so far.
        self._file: Optional[object] = None
        self._file_size = 0
        self._origin = 0
        self._guess: Optional[int] = None
        self._agreed = 0

    @property
    def cursor(self) -> int:
        """The furthest end of the frames placed."""
        if self._ends:
            self._cursor = max(self._cursor, *(max(map(add, starts, lengths)) + shift
                                               for starts, lengths, shift in self._ends))
            self._ends.clear()
            self._pending = 0
        return self._cursor

    @cursor.setter
    def cursor(self, value: int) -> None:
        self._ends.clear()
        self._pending = 0
        self._cursor = value

    def placed(self, starts: Sequence[int], lengths: Sequence[int], shift: int) -> None:
        """Frames placed in the fast region, ending at start + length + shift:
        the cursor takes them in when it is next read (most loops over a
        file's copy never read it again), or once many are waiting."""
        self._ends.append((starts, lengths, shift))
        self._pending += len(starts)
        if self._pending > _PENDING:
            self.cursor

    def piece(self, address: int, length: int, offset: int, data: object, carried: bytes,
              view: Optional[memoryview]) -> None:
        """The piece about to be pushed (at address, length bytes from offset of
        the input; view: its bytes, or None) and the bytes the handle carries
        into it, which precede it."""
        self.fast = (address, length, offset, view)
        # A frame copied out of the carried bytes and the piece's start.
        self._search = [(carried + bytes(memoryview(data).cast("B")[:_WINDOW]), offset - len(carried))] \
            if carried else []
        if hasattr(data, "find"):
            self._search.append((data, offset))

    def skip(self, offset: int) -> None:
        """Bytes up to offset were dropped (no format recognised in them)."""
        self.cursor = max(self.cursor, offset)

    def mapped_file(self, data: object, size: int, origin: int = 0) -> None:
        """The file the library holds whole: its bytes, to learn the address of
        the library's copy (learnt again at each parse); they begin at origin
        of the input."""
        self._file, self._file_size, self._origin = data, size, origin
        self._search = [(data, origin)]
        self.fast = (0, 0, origin, None)
        self._guess = None
        self._agreed = 0
        self.cursor = max(self.cursor, origin) if origin else 0

    def place(self, starts: Sequence[int], lengths: Sequence[int], payloads: Sequence[int],
              payload_lengths: Sequence[int], at_cursor: bool = False) -> List[Optional[int]]:
        """The offsets of frames handed out in turn, from their records'
        FrameStart, FrameLength, Payload and PayloadLength: None for a frame
        that cannot be placed (at_cursor: the end of the frame before it)."""
        base, size, first, _ = self.fast
        n = len(starts)
        if n and size:
            offsets = list(map(sub, starts, repeat(base, n)))  # (small numbers from here on)
            if min(offsets) >= 0 and max(offsets) < size:  # all in the fast region
                if first:
                    offsets = list(map(add, offsets, repeat(first, n)))
                self.placed(offsets, lengths, 0)
                return offsets
        return [self.place_one(*record, at_cursor) for record in zip(starts, lengths, payloads, payload_lengths)]

    def place_one(self, start: int, length: int, payload: int, payload_length: int,
                  at_cursor: bool = False) -> Optional[int]:
        """The offset of the next frame handed out (see place)."""
        base, size, first, _ = self.fast
        at = start - base
        if 0 <= at < size:
            offset = first + at
            if offset + length > self.cursor:
                self.cursor = offset + length
            return offset
        cursor = self.cursor
        found = self.locate(start, length, payload, payload_length)[0]
        return cursor if found is None and at_cursor else found

    def locate(self, start: int, length: int, payload: int, payload_length: int) -> Tuple[Optional[int], bool]:
        """(offset, exact) of a frame outside the fast region: exact False when
        only the payload was found, or nothing."""
        if not start:
            return self.cursor, False
        guess = self._guess
        if guess is not None and guess <= start < guess + self._file_size:
            at = start - guess
            if self._agrees(start, length, at):
                self._agreed += 1
                if self._agreed >= _TRUST:
                    self._trust(guess)
                at += self._origin
                self.cursor = max(self.cursor, at + length)
                return at, True
            self._guess = None
        k = min(length, _HEAD)
        if k:
            head = string_at(start, k)
            at = self._find(head)
            if at is not None:
                if self._file is not None and self._guess is None:
                    self._guess, self._agreed = start - (at - self._origin), 1
                self.cursor = max(self.cursor, at + length)
                return at, True
        if payload and payload_length:
            # Gathered from several places: where its payload begins, which may
            # lie before frames handed out earlier.
            head = string_at(payload, min(payload_length, _HEAD))
            at = self._find(head)
            if at is None:
                at = self._find(head, back=True)
            if at is not None:
                self.cursor = max(self.cursor, at + 1)
                return at, False
        return None, False

    def _trust(self, address: int) -> None:
        from ._handle import memory_view

        self.fast = (address, self._file_size, self._origin, memory_view(address, self._file_size))

    def _agrees(self, start: int, length: int, at: int) -> bool:
        n = min(length, _CHECK, self._file_size - at)
        return self._file[at:at + n] == string_at(start, n)  # type: ignore[index]

    def _find(self, head: bytes, back: bool = False) -> Optional[int]:
        for data, offset in self._search:
            if back:
                end = max(self.cursor - offset, 0)
                i = data.rfind(head, max(end - _WINDOW, 0), end)  # type: ignore[attr-defined]
            else:
                # A damaged-data record ends with the sync mark of the frame after it.
                begin = max(self.cursor - _MARK - offset, 0)
                i = data.find(head, begin, begin + _WINDOW + len(head))  # type: ignore[attr-defined]
            if i >= 0:
                return offset + i
        return None
