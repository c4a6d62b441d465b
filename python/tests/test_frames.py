"""Frames of files against the tool's reading of the same files (the tool
reads them in pieces through a file handle of a scratch file, which parses
what is carried at the end; the package through the library's parse of the
whole file, and by pushes through the same reading as the tool's), and
payload bytes against the file."""

import collections
import copy
import datetime
import pickle

import pytest

import framesift
from framesift import _feed
from conftest import ROOT, SAMPLES, run_tool, tool_json, tool_json_lines

# The tool's JSON field for each field of the package's frames.
FIELDS = {
    "offset": "offset", "media": "media", "kind": "kind", "sub_type": "sub_type", "stream_type": "stream_type",
    "codec": "codec", "codec_variant": "codec_variant", "frame_length": "frame_length",
    "payload_length": "payload_length", "frame_number": "frame_number", "width": "width", "height": "height",
    "frame_rate": "frame_rate", "scan_mode": "scan_mode", "sample_rate": "sample_rate",
    "bits_per_sample": "bits_per_sample", "channels": "channels", "timestamp": "timestamp",
    "millisecond": "millisecond", "intra_flag": "intra", "error_flags": "flags", "flag_names": "flag_names",
}


# Formats whose frames carry no date of the recording (program streams: the
# library counts from 2010): the tool shows no time for them (it counts
# their seconds from the start), whatever the record's date fields hold.
WITHOUT_WALL_CLOCK = ("avi-clean.avi", "jxnk-clean.jxnk", "ps-clean.mpg")

# The files of other programs (ffmpeg, GStreamer, MEncoder) and of recorders
# that the tests keep, their references left aside.
KEPT = sorted(p for p in [*(ROOT / "tests" / "data").glob("*.*"), *(ROOT / "tests" / "data" / "corpus").iterdir()]
              if p.suffix not in (".ref", ".sh", ".txt", ".json"))


def as_tool(f, wall_clock=True):
    row = {tool: getattr(f, ours) for ours, tool in FIELDS.items()}
    row["ext"] = [f.ext_value1, f.ext_value2, f.ext_value3]
    row["time"] = f.time.isoformat(timespec="milliseconds") if f.time and wall_clock else None
    row["key"] = f.is_key
    return row


def as_tools_rows(frames, want, data, wall_clock):
    """The frames' rows, as the tool's where the tool shows where a gathered
    payload begins (the package finds the payload's first bytes there)."""
    rows = []
    for f, w in zip(frames, want):
        ours = as_tool(f, wall_clock)
        if not w["offset_exact"]:
            assert f.offset is None or data[f.offset:f.offset + 32] == bytes(f.payload[:32])
            ours["offset"] = w["offset"]
        rows.append(ours)
    return rows


def pushed_rows(path, piece, want, data, wall_clock):
    """The rows of the frames of a file pushed in pieces of the given size
    through the package's reading to the end."""
    rows = []

    def take(handle):  # the rows made while the frames' bytes are valid
        rows.extend(as_tools_rows(list(handle.frames(None, False)), want[len(rows):], data, wall_clock))

    feed = _feed.Feed(take)
    try:
        for at in range(0, len(data), piece):
            feed.push(data[at:at + piece])
        feed.finish()
    finally:
        feed.close()
    return rows


def assert_read_as_the_tool_reads_it(path):
    """The package's frames equal the tool's: by the parse of the whole file
    and by pushes of the tool's pieces and of small ones, through the same
    reading to the end as the tool's."""
    data = path.read_bytes()
    want = tool_json_lines("frames", "--json", path)
    wall_clock = bool(want) and want[0]["time"] is not None
    expected = [{k: w[k] for k in [*FIELDS.values(), "ext", "time", "key"]} for w in want]
    if not wall_clock:
        for row in expected:
            row["time"] = None
    with framesift.open(path) as rec:
        frames = list(rec.frames())
    assert len(frames) == len(want)
    assert as_tools_rows(frames, want, data, wall_clock) == expected
    for piece in (_feed.PIECE, 4093):
        assert pushed_rows(path, piece, want, data, wall_clock) == expected, piece


@pytest.mark.parametrize("path", KEPT, ids=lambda p: p.name)
def test_kept_files_read_as_the_tool_reads_them(path):
    assert_read_as_the_tool_reads_it(path)


@pytest.mark.parametrize("name", SAMPLES)
def test_samples_read_as_the_tool_reads_them(samples, name):
    assert_read_as_the_tool_reads_it(samples / name)


@pytest.mark.parametrize("name", SAMPLES)
def test_frames_are_the_tools_and_payloads_the_files_bytes(samples, name):
    path = samples / name
    data = path.read_bytes()
    want = tool_json_lines("frames", "--json", path)
    with framesift.open(path) as rec:
        frames = list(rec.frames())
    assert len(frames) == len(want)
    gathered = []
    for f, w in zip(frames, want):
        ours = as_tool(f, name not in WITHOUT_WALL_CLOCK)
        if not w["offset_exact"]:
            # Gathered by the library from several places: the tool shows where
            # the payload begins, or where the last frame ended when it cannot
            # find it; the package finds the payload's first bytes there.
            assert f.offset is None or data[f.offset:f.offset + 32] == bytes(f.payload[:32])
            ours["offset"] = w["offset"]
        assert ours == {k: w[k] for k in ours}, w
        if w["offset_exact"] and w["payload_offset"] is not None and f.payload is not None:
            assert f.payload == data[w["payload_offset"]:w["payload_offset"] + w["payload_length"]]
        elif f.media == "video" and f.payload:
            gathered.append(f.payload)
    if gathered:  # payloads the format gathers elsewhere: the tool's extract writes them
        out = samples.parent / f"{name}.video"
        run_tool("extract", path, "--video", out)
        assert b"".join(f.payload for f in frames if f.media == "video" and f.payload) == out.read_bytes()


def test_kinds_pick_the_frames_of_their_kind(samples):
    with framesift.open(samples / "jxmf-clean.jxmf") as rec:
        every = list(rec.frames())
        assert {f.kind for f in every} >= {"key", "predicted", "audio", "ivs", "jpeg"}
        cases = {
            "video": lambda f: f.media_type == 1, "audio": lambda f: f.media_type == 2,
            "key": lambda f: f.media_type == 1 and f.sub_type == 0, "aux": lambda f: f.media_type == 3,
            "damaged": lambda f: f.media_type == 0, "ivs": lambda f: f.media_type == 3 and f.sub_type == 7,
        }
        for kind, wanted in cases.items():
            assert list(rec.frames(kind=kind)) == [f for f in every if wanted(f)], kind
        assert list(rec.frames(kind=("key", "audio"))) == [f for f in every if f.is_key or f.media == "audio"]
        with pytest.raises(ValueError):
            rec.frames(kind="bogus")


def test_damaged_frames_and_their_flags(samples):
    path = samples / "jxmf-damaged.jxmf"
    problems = tool_json("check", "--json", path)["problems"]
    with framesift.open(path) as rec:
        damaged = list(rec.frames(kind="damaged"))
        assert damaged[0].offset == next(p["offset"] for p in problems if p["kind"] == "damaged-bytes")
        refused = [f for f in rec.frames() if f.error_flags == 0xFFFFFFFF]
        assert refused and all(f.payload is None and f.flag_names == ["no-payload"] for f in refused)
        assert any("payload-checksum" in f.flag_names for f in rec.frames(kind="video"))


def test_views_hold_the_same_bytes_as_copies(samples):
    with framesift.open(samples / "startcode-clean.sc") as rec:
        copies = [f.payload for f in rec.frames()]
        views = [bytes(f.payload) if f.payload is not None else None for f in rec.frames(view=True)]
    assert views == copies and any(copies)


def test_a_frame_is_the_named_tuple_of_its_fields(samples):
    # Frames hold the record's bytes and decode a field when it is read: each
    # behaves as the named tuple of the same 31 values.
    Plain = collections.namedtuple("Plain", framesift.Frame._fields)
    with framesift.open(samples / "jxmf-clean.jxmf") as rec:
        frames = list(rec.frames())[:40]
    f, g = frames[0], frames[1]
    p = Plain(*f)
    assert isinstance(f, tuple) and len(f) == 31 and tuple(f) == tuple(p) and f == p and tuple(p) == f
    assert f[0] == f.media_type and f[-3:] == (f.offset, f.payload, f.ivs) and f[2:5] == p[2:5]
    assert [f.media_type, f.width, f.height, f.year, f.timestamp, f.error_flags] == \
        [p.media_type, p.width, p.height, p.year, p.timestamp, p.error_flags]
    assert (f < g) == (p < Plain(*g)) and (f != g) and hash(f) == hash(p) and f._asdict() == p._asdict()
    assert f.frame_length in f and f.count(f.codec) == p.count(p.codec) and f.index(f.offset) == p.index(p.offset)
    assert f + (1,) == p + (1,) and (1,) + f == (1,) + p and f * 2 == p * 2
    *head, payload, ivs = f
    assert head[0] == f.media_type and payload == f.payload
    for changes in ({"offset": None}, {"width": 1, "payload": b"x"}):
        assert f._replace(**changes) == p._replace(**changes)
    made = framesift.Frame(*p)
    assert made == f and made.kind == f.kind and made.time == f.time and repr(made) == repr(f)
    assert framesift.Frame._make(p) == f == framesift.Frame(**p._asdict())
    assert pickle.loads(pickle.dumps(f)) == f and copy.copy(f) == f and copy.deepcopy(frames) == frames
    assert [x.time for x in frames] == [datetime.datetime(*x[15:21], x[22] * 1000) if x.year else None
                                        for x in frames]
    with pytest.raises(ValueError):
        f._replace(bogus=1)
    with pytest.raises(TypeError):
        framesift.Frame(*p[:30])
