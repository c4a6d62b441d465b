"""A library handle owned by Python: its destruction, the frames taken from it
and the payload views it handed out."""

from __future__ import annotations

import ctypes
import os
import struct
from itertools import chain, compress, repeat
from operator import and_
from typing import Callable, Dict, Iterator, List, Optional, Tuple

from . import _batch, _library, _records as r, ivs as _ivs
from .errors import HandleClosed, check, error
from .frame import NO_PAYLOAD, Frame, kind_filter
from .locator import Locator

_unpack = struct.Struct(r.FRAME_FORMAT).unpack_from
_string_at = ctypes.string_at
_new = tuple.__new__
_sub_type = struct.Struct(f"={r.AT['SubType']}xI").unpack_from
_CHARS = ctypes.POINTER(ctypes.c_char)

# A read-only memoryview of bytes ("B") on memory the library owns.
_from_memory = ctypes.pythonapi.PyMemoryView_FromMemory
_from_memory.restype = ctypes.py_object
_from_memory.argtypes = [ctypes.c_void_p, ctypes.c_ssize_t, ctypes.c_int]
_READ_ONLY = 0x100  # PyBUF_READ

#: keep(fields, offset): whether a frame is handed out (fields as
#: _records.FRAME_FORMAT unpacks them); None: every frame.
Keep = Optional[Callable[[tuple, Optional[int]], bool]]
#: want(media_type, sub_type): whether a frame of that kind is handed out.
Want = Optional[Callable[[int, int], bool]]

_get_media_frame: Optional[Callable[..., int]] = None
_NONE: Dict[int, object] = {}
# The fields _fetch_each reads of each record as it comes, in one unpack.
_fields_at = r.reader("MediaType", "SubType", "StreamType", "FrameStart", "FrameLength", "Payload", "PayloadLength",
                      "ErrorFlags").unpack_from


def memory_view(address: int, length: int) -> memoryview:
    return _from_memory(address, length, _READ_ONLY)


class Hand:
    """The payload view a handle's frame loops handed out last, released as
    the next frame is taken."""

    __slots__ = ("last",)

    def __init__(self) -> None:
        self.last: Optional[memoryview] = None

    def release(self) -> None:
        last, self.last = self.last, None
        if last is not None:
            try:
                last.release()
            except BufferError:  # exported (a NumPy array holds it): see frame
                pass

    def take(self, payload: object) -> object:
        """payload handed out, the last view released."""
        self.release()
        if payload.__class__ is memoryview:
            self.last = payload  # type: ignore[assignment]
        return payload


def _views(whole: memoryview, base: int, size: int, addresses: List[int], lengths: List[int],
           hand: Hand) -> Iterator[Optional[memoryview]]:
    """The payload views, each made as its frame is taken (whole[...] where
    the payload lies in the region frames are placed in, whole's from base,
    size bytes), the one before released then (hand holds the last)."""
    last = None
    for address, length in zip(addresses, lengths):
        if last is not None:
            try:
                last.release()
            except BufferError:  # exported (a NumPy array holds it): see frame
                pass
        at = address - base
        if 0 <= at and at + length <= size:
            last = whole[at:at + length]
        else:
            last = memory_view(address, length) if address else None
        hand.last = last
        yield last


def _copies(source, base: int, size: int, addresses: List[int], lengths: List[int]) -> Iterator[Optional[bytes]]:
    """The payloads copied, each as its frame is taken (a slice of source, a
    pointer to the region frames are placed in, from base, size bytes)."""
    for address, length in zip(addresses, lengths):
        at = address - base
        if 0 <= at and at + length <= size:
            yield source[at:at + length]
        else:
            yield _string_at(address, length) if address else None


class Taken:
    """Records taken from the library: their bytes and the columns a frame
    loop reads (FrameStart, FrameLength, Payload (0: none, or the copy in
    held), PayloadLength, kind, IVS frames pending), their offsets where
    placed already; and, once a loop hands out frames of them, the records
    it keeps and the iterator over them it takes them from."""

    def __init__(self, blob: bytes, cuts: List[slice], starts: List[int], lengths: List[int],
                 addresses: List[int], payload_lengths: List[int], flags: List[int], media: List[int],
                 subs: Optional[List[int]], ivs: Optional[List[object]], offsets: Optional[List[Optional[int]]],
                 held: Dict[int, bytes]) -> None:
        # Record i's bytes are blob[cuts[i]]; held: payloads copied when they
        # were taken, by the record's place in blob.
        self.blob, self.cuts, self.held = blob, cuts, held
        self.starts, self.lengths, self.addresses, self.payload_lengths = starts, lengths, addresses, payload_lengths
        self.flags, self.media, self.subs, self.ivs, self.offsets = flags, media, subs, ivs, offsets
        self.kept: List[slice] = []  # clearing it ends the loop handing them out
        self.handing: Iterator[slice] = iter(())
        self.positions: Optional[List[int]] = None  # of the records kept (None: every one)
        self.loop: object = None  # the frame loop that hands them out

    def rest(self) -> Optional["Taken"]:
        """The records after the last frame handed out; the frames not handed
        out yet are withdrawn from the loop that hands them out."""
        handed = len(self.kept) - self.handing.__length_hint__()
        if self.positions is None:
            at = handed
        elif not self.positions:  # none kept: all passed over
            at = len(self.cuts)
        else:
            at = self.positions[handed - 1] + 1 if handed else 0
        rest = None
        if at < len(self.cuts):
            rest = Taken(self.blob, self.cuts[at:], self.starts[at:], self.lengths[at:], self.addresses[at:],
                         self.payload_lengths[at:], self.flags[at:], self.media[at:],
                         None if self.subs is None else self.subs[at:],
                         None if self.ivs is None else self.ivs[at:],
                         None if self.offsets is None else self.offsets[at:], self.held)
        self.kept.clear()  # (the cuts themselves, when every record was kept)
        return rest

    def choose(self, want: Want, keep: Keep, locator: Locator) -> tuple:
        """Places the records (where not placed yet) and starts to hand out
        those of the kinds wanted that keep takes: (their cuts' iterator,
        payload addresses, payload lengths, ivs, offsets)."""
        if self.offsets is None:  # every record, in order, whether handed out or not
            self.offsets = locator.place(self.starts, self.lengths, self.addresses, self.payload_lengths)
        addresses = self.addresses
        if NO_PAYLOAD in self.flags:  # all flags set: no payload
            addresses = [0 if f == NO_PAYLOAD else a for a, f in zip(addresses, self.flags)]
        columns = [self.cuts, addresses, self.payload_lengths, self.ivs if self.ivs is not None else repeat(None),
                   self.offsets]
        chosen: Optional[List[bool]] = None
        if keep is not None:  # every record goes through the range test (its clock counts them all)
            chosen = list(map(keep, map(_unpack, map(self.blob.__getitem__, self.cuts)), self.offsets))
        if want is not None:
            if self.subs is None:
                self.subs = [_sub_type(self.blob, cut.start)[0] for cut in self.cuts]
            kinds = list(zip(self.media, self.subs))
            wanted = {k: want(*k) for k in set(kinds)}
            of_kind = list(map(wanted.__getitem__, kinds))
            chosen = of_kind if chosen is None else list(map(and_, chosen, of_kind))
        if chosen is not None and not all(chosen):
            self.positions = list(compress(range(len(self.cuts)), chosen))
            columns = [x if x.__class__ is repeat else list(compress(x, chosen)) for x in columns]  # type: ignore
        self.kept = columns[0]
        self.handing = columns[0] = iter(self.kept)
        return tuple(columns)


class Handle:
    """One handle of the library, destroyed by :meth:`close`."""

    def __init__(self, value: int, what: str) -> None:
        global _get_media_frame
        self.lib = _library.library()
        self._value: Optional[int] = value
        self.what = what
        self._hand = Hand()
        self.generation = 0  # a new parse or push ends the frame loops before it
        self.locator = Locator()
        # FSX_GetMediaFrame as the batches call it: the handle made into a
        # call argument once, the call keeping the interpreter's lock.
        if _get_media_frame is None:
            _get_media_frame = _library.held("FSX_GetMediaFrame")
        self._get = _get_media_frame
        self._argument = ctypes.c_void_p.from_param(value)
        self._calls: Tuple[object, List[tuple]] = (None, [])  # the batch they are for, the calls' arguments
        self._spare: Optional[Taken] = None  # the batch a frame loop hands out
        self._copies: Tuple[int, int, object] = (0, 0, None)
        # Whether the frames' payloads, and their starts, lie in memory the
        # library reuses at the next take (None: not known yet).
        self._reused: Optional[Tuple[bool, bool]] = None
        self._counted: Optional[int] = None  # frames the library's queues hold (taken ones too), once asked
        self._fetched = 0  # frames taken since the last parse or push

    @property
    def value(self) -> int:
        if self._value is None:
            raise HandleClosed(-17, "", f"{self.what} is closed")
        return self._value

    @property
    def closed(self) -> bool:
        return self._value is None

    def release_views(self) -> None:
        """Releases the payload view handed out last; one still exported stays (see frame)."""
        self._hand.release()

    def invalidate(self) -> None:
        """The bytes frames point at are about to change."""
        self.release_views()
        self.generation += 1
        self._counted = None
        self._fetched = 0
        if self._spare is not None:
            self._spare.kept.clear()  # ends the loop handing them out
            self._spare = None

    def forget_format(self) -> None:
        """The stream's format may change (a parse of the file afresh, a reset)."""
        self._reused = None

    def close(self) -> None:
        if self._value is None:
            return
        self.invalidate()
        value, self._value = self._value, None
        self.lib.FSX_Destroy(value)

    def frames(self, kind, view: bool, keep: Keep = None, owner: object = None) -> Iterator[Frame]:
        """The frames waiting, in arrival order, of the kinds asked for and that
        keep takes. The loop holds owner (the object whose handle this is)
        while it runs; a parse or push after this call ends it."""
        return chain.from_iterable(self._handing(kind_filter(kind), keep, view, owner, self.generation))

    def batches(self) -> Iterator[Tuple[_batch.RecordBatch, Optional[List[Optional[int]]]]]:
        """Every record waiting, a batch at a time, for a pass that reads
        columns and needs no payload: (batch, offsets), the batch valid until
        the next one; offsets None when the pass places the records itself
        (Locator.place, at_cursor), else their offsets placed as they came."""
        size = _batch.FIRST
        while True:
            batch = _batch.acquire()
            learning = self._reused is None  # (a batch of two records: size is still to come)
            try:
                answer, offsets, _, _ = self._fetch(batch, size, False, True)
                if batch.count:
                    yield batch, offsets
            finally:
                _batch.release(batch)
            if answer:
                if answer == 1:
                    return
                raise error(answer, "FSX_GetMediaFrame")
            if not learning:
                size = _batch.CAPACITY

    def _fetch(self, batch: _batch.RecordBatch, size: int, payloads: bool, at_cursor: bool):
        """Fills the batch: (the library's answer that ended it, offsets or None,
        payloads copied, IVS readings). Records come a batch of calls at a
        time, unless their payloads (payloads True) or starts lie in memory
        the library reuses at the next take: then one at a time, each read at
        once."""
        reused = self._reused
        if reused is not None:
            # The loop's growing size, but no more than the library holds
            # still by its counts (the frames its queues hold, those taken
            # too): the calls past the last frame cost as much as the others.
            if self._counted is None:
                self._counted = max(self.lib.FSX_GetFrameCount(self.value, 0), 0) + \
                    max(self.lib.FSX_GetFrameCount(self.value, 2), 0)
            left = self._counted - self._fetched
            if left > 0:
                size = min(size, left)
            elif self._counted:
                size = 1  # the end, or frames the counts did not tell of
        if reused is None:  # two records tell
            fetched = self._fetch_each(batch, 2, at_cursor)
        elif reused[0 if payloads else 1]:
            fetched = self._fetch_each(batch, size, at_cursor)
        else:
            if self._calls[0] is not batch:
                self._calls = (batch, [])
            fetched = batch.fill(self._get, batch.calls(self._argument, size, self._calls[1]), size), None, _NONE, _NONE
        self._fetched += batch.count
        if self._counted is not None and self._fetched > self._counted:
            self._counted = 0  # counts that do not tell: the loop's size from here on
        return fetched

    def _fetch_each(self, batch: _batch.RecordBatch, n: int, at_cursor: bool):
        """Up to n records, one call at a time, each placed, its payload copied
        where it lies outside the region frames are placed in, and read by
        the IVS decoder, before the next call. Learns whether the library
        reuses memory for its frames: a program stream's video payloads are
        gathered into one work area at each take (every record of it has
        stream type 7), a block stream's frames are each wrapped into one
        buffer (their starts repeat)."""
        get, argument, refs, data = self._get, self._argument, batch.refs, batch.bytes
        locator = self.locator
        offsets: List[Optional[int]] = []
        held: Dict[int, bytes] = {}
        ivs: Dict[int, object] = {}
        payloads_reused, starts_reused = self._reused or (False, False)
        previous = 0
        answer = count = 0
        for i in range(n):
            answer = get(argument, refs[i])
            if answer:
                break
            media, sub_type, kind, start, length, payload, payload_length, flags = _fields_at(data, i * r.SIZE)
            if kind == 7:
                payloads_reused = True
            if start and start == previous:
                payloads_reused = starts_reused = True
            previous = start
            offsets.append(locator.place_one(start, length, payload, payload_length, at_cursor))
            base, size, _, _ = locator.fast
            if payload and flags != NO_PAYLOAD and not (base <= payload and payload + payload_length <= base + size):
                held[i] = _string_at(payload, payload_length)
            if media == 3 and sub_type == 7:
                ivs[i] = _ivs.Pending(batch.info(i))
            count += 1
        batch.count = count
        if count >= 2 or self._reused is not None or payloads_reused:
            self._reused = (payloads_reused, starts_reused)
        return answer, offsets, held, ivs

    def _handing(self, want: Want, keep: Keep, view: bool, owner: object, generation: int) -> Iterator[Iterator[Frame]]:
        """The frames of each batch, as iterators for chain.from_iterable."""
        size = _batch.FIRST
        loop = object()  # the loop the batch handed out belongs to
        while True:
            if self.generation != generation:
                self.value  # HandleClosed once closed
                return  # a parse or push after this loop began: its frames are gone
            self._hand.release()  # the next frame is being taken
            spare, self._spare = self._spare, None
            # This loop's own batch is done (its records all went through the
            # tests); another loop's records after its last frame come first.
            taken = spare.rest() if spare is not None and spare.loop is not loop else None
            answer = 0
            if taken is None:
                batch = _batch.acquire()
                learning = self._reused is None  # (a batch of two records: size is still to come)
                try:
                    answer, offsets, held, ivs = self._fetch(batch, size, True, False)
                    if batch.count:
                        taken = self._taken(batch, offsets, held, ivs)
                finally:
                    _batch.release(batch)
                if not learning:
                    size = _batch.CAPACITY
            if taken is not None:
                frames = self._build(taken, want, keep, view)
                if frames is not None:
                    self._spare, taken.loop = taken, loop
                    yield frames
            if answer:
                if answer == 1:
                    return
                raise error(answer, "FSX_GetMediaFrame")

    def _build(self, taken: Taken, want: Want, keep: Keep, view: bool) -> Optional[Iterator[Frame]]:
        """The frames of the records to hand out, each made (with its payload)
        as it is taken; None when there are none."""
        cuts, addresses, lengths, ivs, offsets = taken.choose(want, keep, self.locator)
        if not taken.kept:
            return None
        base, size, _, whole = self.locator.fast
        payloads = None
        if taken.held or size <= 0:
            pass
        elif view and whole is not None:
            payloads = _views(whole, base, size, addresses, lengths, self._hand)
        elif not view:
            payloads = _copies(self._copier(base, size), base, size, addresses, lengths)
        if payloads is None:  # one by one
            held = taken.held
            payloads = map(self._hand.take, [self._payload(address, length, held.get(cut.start), view)
                                             for cut, address, length in zip(taken.kept, addresses, lengths)])
        return map(_new, repeat(Frame), zip(map(taken.blob.__getitem__, cuts), offsets, payloads, ivs))

    def _payload(self, address: int, length: int, held: Optional[bytes], view: bool) -> object:
        """A payload: the copy held (taken at once), a view or copy of its own,
        or None (address 0)."""
        if not address:
            return None if held is None else memoryview(held) if view else held
        base, size, _, whole = self.locator.fast
        at = address - base
        if whole is not None and 0 <= at and at + length <= size:
            payload = whole[at:at + length]
            return payload if view else payload.tobytes()
        return memory_view(address, length) if view else _string_at(address, length)

    def _taken(self, batch: _batch.RecordBatch, offsets: Optional[List[Optional[int]]], held: Dict[int, bytes],
               ivs: Dict[int, object]) -> Taken:
        """The batch's records with the columns the loops read, the IVS frames
        among them pending (copied while their bytes are at hand)."""
        column = batch.column
        addresses, flags, media = column("Payload"), column("ErrorFlags"), column("MediaType")
        subs = column("SubType") if 3 in media else None  # (else read when a loop asks for kinds)
        if offsets is None and subs is not None:  # aux: IVS frames among them?
            ivs = {}
            at = -1
            for _ in range(media.count(3)):
                at = media.index(3, at + 1)
                if subs[at] == 7:
                    ivs[at] = _ivs.Pending(batch.info(at))
        ivs_column = None
        if ivs:
            ivs_column = [None] * batch.count
            for i, found in ivs.items():
                ivs_column[i] = found
        for i in held:
            addresses[i] = 0  # the copy stands for it (the record was placed as it came)
        blob, cuts = batch.records()
        return Taken(blob, cuts, column("FrameStart"), column("FrameLength"), addresses, column("PayloadLength"),
                     flags, media, subs, ivs_column, offsets, {i * r.SIZE: copy for i, copy in held.items()})

    def _copier(self, base: int, size: int):
        """A pointer to the region's bytes, whose slices are bytes (copies)."""
        if self._copies[:2] != (base, size):
            self._copies = (base, size, _CHARS.from_buffer(ctypes.c_void_p(base)))
        return self._copies[2]

    def remain(self) -> bytes:
        """The bytes carried to the next push."""
        length = ctypes.c_uint32(1)
        probe = (ctypes.c_uint8 * 1)()
        total = check(self.lib.FSX_GetRemainData(self.value, probe, ctypes.byref(length)), "FSX_GetRemainData")
        if total == 0:
            return b""
        buffer = (ctypes.c_uint8 * total)()
        length.value = total
        check(self.lib.FSX_GetRemainData(self.value, buffer, ctypes.byref(length)), "FSX_GetRemainData")
        return bytes(buffer[:length.value])


class HandleOwner:
    """What the package's objects over one handle share: a ``with`` block or
    :meth:`close` destroys the handle (also when the object is collected)."""

    _handle: Handle

    def __enter__(self):
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:
            pass

    @property
    def closed(self) -> bool:
        return self._handle.closed

    def close(self) -> None:
        """Destroys the handle; the views it handed out are released."""
        self._handle.close()
        self._closed()

    def _closed(self) -> None:
        """What the owner lets go of after its handle."""


def create_file(path: str) -> int:
    lib = _library.library()
    out = ctypes.c_void_p()
    check(lib.FSX_CreateFile(encode(path), ctypes.byref(out)), "FSX_CreateFile", path)
    return out.value or 0


def create_stream(buffer_size: int) -> int:
    lib = _library.library()
    out = ctypes.c_void_p()
    check(lib.FSX_CreateStream(buffer_size, ctypes.byref(out)), "FSX_CreateStream")
    return out.value or 0


def encode(path: str) -> bytes:
    return os.fsencode(path)

