"""Pushed bytes at several chunkings give the frames of the file, with the
same offsets and payload bytes (damaged-data records may be cut differently,
and a stream cannot end its last frames)."""

import random

import pytest

import framesift
from conftest import SAMPLES


def pieces(data, plan):
    """The first piece is large enough for the format to be recognised."""
    first, rest = plan
    out, at = [data[:first]], first
    rng = random.Random(rest) if isinstance(rest, str) else None
    while at < len(data):
        n = rng.randint(1, 5000) if rng else rest
        out.append(data[at:at + n])
        at += n
    return out


PLANS = [(1 << 30, 0), (4096, 7), (4096, 1000), (300, "seed-1"), (4096, "seed-2")]


def good(frames):
    return [f for f in frames if f.media != "damaged"]


def same(got, want, offsets=True):
    """Equal but for offsets the stream cannot tell (frames the library gathered
    from pieces it no longer holds); those it tells are the file's."""
    assert len(got) <= len(want)
    for g, w in zip(got, want):
        assert g._replace(offset=None) == w._replace(offset=None)
        assert not offsets or g.offset in (None, w.offset), (g, w)
    return True


@pytest.mark.parametrize("plan", PLANS, ids=lambda p: f"{p[0]}-{p[1]}")
@pytest.mark.parametrize("name", SAMPLES)
def test_any_chunking_gives_the_files_frames(samples, name, plan):
    data = (samples / name).read_bytes()
    with framesift.open(samples / name) as rec:
        want = good(rec.frames())
    got = []
    with framesift.Stream() as stream:
        for piece in pieces(data, plan):
            stream.push(bytearray(piece) if len(got) % 2 else piece)
            got += good(stream.frames())
        assert stream.pushed == len(data)
    # What the stream still waits for is the end of the file's last frames.
    # The library gathers a block stream's pictures from several blocks, and
    # the sample repeats its pictures: their first bytes do not tell where they lie.
    gathered = name == "block-clean.blk"
    assert same(got, want, offsets=not gathered) and len(got) >= len(want) - 2
    assert gathered or all(f.offset is not None for f in got)


def test_one_byte_pushes(samples):
    data = (samples / "startcode-damaged.sc").read_bytes()
    with framesift.open(samples / "startcode-damaged.sc") as rec:
        want = good(rec.frames())
    got = []
    with framesift.Stream() as stream:
        stream.push(data[:64])
        got += good(stream.frames())
        for i in range(64, len(data)):
            stream.push(data[i:i + 1])
            got += good(stream.frames())
        # The last frame's header promises more than the file holds: it is carried.
        assert stream.remain() == data[len(data) - len(stream.remain()):] and stream.remain()
    assert same(got, want) and len(got) >= len(want) - 1 and got[-1].offset is not None


def test_counts_clear_and_reset(samples):
    data = (samples / "jxmf-clean.jxmf").read_bytes()
    with framesift.Stream() as s:
        with pytest.raises(framesift.NotReady):
            s.clear()
        s.push(data[:20000])
        video, audio = s.frame_count("video"), s.frame_count("audio")
        every = list(s.frames())
        assert (video, audio) == (sum(f.media != "audio" for f in every), sum(f.media == "audio" for f in every))
        s.push(data[20000:30000])
        s.clear()
        assert s.frame_count() == 0 and s.remain() == b""
        s.reset(0)  # the format is forgotten: the next push detects it again
        with pytest.raises(framesift.NotReady):
            s.remain()
        assert s.last_error == 0
