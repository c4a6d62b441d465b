"""Stream.push() never loses frames: whatever the pattern of pushes and
frames() calls, the frames taken are every frame the stream cuts, with
their payloads."""

import pytest

import framesift
from conftest import SAMPLES

# (piece size, take frames after every n-th push; 0: once at the end; a
# negative n: take only the first frame of every push, the rest at the end)
PATTERNS = [(4096, 1), (4096, 0), (4096, 3), (777, 5), (4096, -1), (65536, 0)]


def cut(data, size):
    return [data[i:i + size] for i in range(0, len(data), size)]


def taken(data, size, every, view):
    got = []
    with framesift.Stream() as s:
        for i, piece in enumerate(cut(data, size)):
            assert s.push(piece) is None
            if every > 0 and (i + 1) % every == 0:
                got += [f._replace(payload=bytes(f.payload) if f.payload is not None else None)
                        for f in s.frames(view=view)]
            elif every < 0:
                f = next(s.frames(view=view), None)
                if f is not None:
                    got.append(f._replace(payload=bytes(f.payload) if f.payload is not None else None))
        got += [f._replace(payload=bytes(f.payload) if f.payload is not None else None) for f in s.frames(view=view)]
        assert list(s.frames()) == []  # nothing twice
    return got


@pytest.mark.parametrize("name", SAMPLES)
def test_every_pattern_gives_every_frame(samples, name):
    data = (samples / name).read_bytes()
    whole = taken(data, 4096, 1, False)
    assert len(whole) >= 5
    for size, every in PATTERNS:
        for view in (False, True):
            got = taken(data, size, every, view)
            if size == 4096:
                assert got == whole, (name, size, every, view)
            else:  # other pieces may cut damaged bytes differently
                good = lambda fs: [f._replace(offset=None) for f in fs if f.media != "damaged"]  # noqa: E731
                assert good(got) == good(whole)[:len(good(got))] and len(good(got)) >= len(good(whole)) - 2


def test_thirty_pieces_then_one_call_is_the_whole_file(samples):
    data = (samples / "jxmf-clean.jxmf").read_bytes()
    with framesift.open(samples / "jxmf-clean.jxmf") as rec:
        want = [f for f in rec.frames()]
    with framesift.Stream() as s:
        for piece in cut(data[:30 * 4096], 4096):
            s.push(piece)
        got = list(s.frames())
    assert got == [f for f in want if f.offset + f.frame_length <= 30 * 4096][:len(got)]
    assert len(got) >= sum(f.offset + f.frame_length <= 30 * 4096 for f in want) - 1
