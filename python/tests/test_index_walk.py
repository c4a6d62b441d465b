"""The index and the walk against the tool's (which calls the library's
exports from C++) and the frames' own offsets."""

import os

import pytest

import framesift
from conftest import tool_json, tool_json_lines


@pytest.mark.parametrize("name", ["jxmf-clean.jxmf", "startcode-clean.sc", "block-clean.blk", "avi-clean.avi"])
@pytest.mark.parametrize("every", [False, True])
def test_index_is_the_tools(samples, name, every):
    path = samples / name
    shown = tool_json("index", "--json", *(["--all"] if every else []), path)
    with framesift.open(path) as rec:
        entries = rec.index(every_frame=every)
    # The tool shows the frame record's number as frame_number; the index's
    # own count, the package's frame_number, as index_number.
    assert [(e.offset, e.frame_number, e.length, e.rate, e.date_time) for e in entries] == \
        [(e["offset"], e["index_number"], e["length"], e["rate"], e["date_time"]) for e in shown["index"]]
    assert [str(e.time) if e.time else None for e in entries] == [e["time"] for e in shown["index"]]


def test_key_frame_index_points_at_the_key_frames(samples):
    with framesift.open(samples / "startcode-clean.sc") as rec:
        keys = [(f.offset, f.frame_length) for f in rec.frames(kind="key")]
        assert [(e.offset, e.length) for e in rec.index()] == keys


@pytest.mark.parametrize("name,start", [("jxmf-clean.jxmf", 0), ("jxmf-clean.jxmf", 0x1000),
                                        ("startcode-damaged.sc", 0), ("startcode-clean.sc", 8288)])
def test_walk_is_the_tools(samples, name, start):
    path = samples / name
    shown = [s for s in tool_json_lines("walk", "--json", "--from", start, path) if "position" in s]
    steps = framesift.walk(path, start)
    assert len(steps) == len(shown)
    for step, s in zip(steps, shown):
        p = step.position
        assert (p.offset, p.frame_number, p.length, p.rate, p.date_time) == tuple(s["position"].values())
        f = step.frame
        assert (f.kind, f.frame_length, f.payload_length, f.frame_number, f.error_flags) == \
            (s["frame"]["kind"], s["frame"]["frame_length"], s["frame"]["payload_length"],
             s["frame"]["frame_number"], s["frame"]["flags"])


def test_walk_payloads_are_the_files_bytes_and_a_callback_stops_it(samples):
    path = samples / "jxmf-clean.jxmf"
    data = path.read_bytes()
    for step in framesift.walk(path):
        p, f = step.position, step.frame
        assert data[p.offset:p.offset + p.length].find(f.payload) == f.frame_length - f.payload_length - 8 \
            or f.payload in data[p.offset:p.offset + p.length]
    calls = []
    assert framesift.walk_each(path, lambda f, p: calls.append(p) or False) is False
    assert len(calls) == 1
    seen = []
    assert framesift.walk_each(path, lambda f, p: seen.append(len(f.payload)), view=True) is True
    assert len(seen) == len(framesift.walk(path))


def test_walk_errors(samples, tmp_path):
    with pytest.raises(framesift.FramesiftError) as e:
        framesift.walk(samples / "block-clean.blk")
    assert e.value.code == -2
    with pytest.raises(framesift.FileMissing) as e:
        framesift.walk(tmp_path / "missing.jxmf")
    assert e.value.code == 1 and "could not be opened" in e.value.meaning
    assert e.value.cause == "cannot open: No such file or directory"
    # A folder and a FIFO are named as such, the FIFO at once (the library
    # would wait on it for a writer).
    os.mkfifo(tmp_path / "pipe")
    for path, kind, cause in [(tmp_path, framesift.IsAFolder, "cannot read: is a directory"),
                              (tmp_path / "pipe", framesift.NotAFile, "cannot read: is a FIFO, not a regular file")]:
        with pytest.raises(kind) as e:
            framesift.walk(path)
        assert (e.value.code, e.value.cause, e.value.operation) == (1, cause, "FSX_CallBackEx")
    with pytest.raises(ZeroDivisionError):
        framesift.walk_each(samples / "jxmf-clean.jxmf", lambda f, p: 1 / 0)
    assert framesift.walk(samples / "ps-clean.mpg") == []  # no walkable format: only the end call
