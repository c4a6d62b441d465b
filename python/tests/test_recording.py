"""A recording is a collection of its frames: iteration, len, ranges by time
and by offset, and rec.info equal to framesift info --json on every sample
and corpus file and on files ffmpeg makes at odd rates (the tool's reading
of those is checked against ffprobe's in tests/cli_reading_test.cpp)."""

import datetime
import json

import pytest

import framesift
from conftest import MADE, MADE_NAMES, ROOT, SAMPLES, tool_json, tool_json_lines

CORPUS = sorted(p for p in (ROOT / "tests" / "data" / "corpus").iterdir() if p.suffix in (".avi", ".vob", ".mpg"))
CORPUS += sorted((ROOT / "tests" / "data").glob("*.vob"))


def every_file(samples):
    return [samples / name for name in SAMPLES] + CORPUS


def test_info_is_the_tools_on_every_sample_and_corpus_file(samples, made):
    for path in every_file(samples) + [made / name for name in MADE_NAMES]:
        with framesift.open(path) as rec:
            want = tool_json("info", "--json", path)
            assert rec.info == want, path
            # The same text too: keys in the same order, whole numbers and decimals alike.
            assert json.dumps(rec.info) == json.dumps(want), path
            assert len(rec) == rec.info["frames"]["total"] == sum(1 for _ in rec)


@pytest.mark.parametrize("names", [("jxmf-clean.jxmf",) * 12, ("startcode-clean.sc", "startcode-damaged.sc") * 8,
                                   ("ps-clean.mpg",) * 12, ("jxmf-damaged.jxmf",) + ("jxmf-clean.jxmf",) * 11])
def test_info_over_many_batches_is_the_tools(samples, tmp_path, names):
    # Files of thousands of frames: the summary reads them in batches, clean
    # ones as a whole, the others frame by frame, and times that recur.
    path = tmp_path / f"joined{samples.joinpath(names[0]).suffix}"
    path.write_bytes(b"".join((samples / name).read_bytes() for name in names))
    with framesift.open(path) as rec:
        assert rec.info == tool_json("info", "--json", path)
    assert [(p.offset, p.length, p.kind, p.detail, p.flags, p.note) for p in framesift.scan_file(path).problems] == \
        [(p["offset"], p["length"], p["kind"], p["detail"], p["flags"], p["note"])
         for p in tool_json("check", "--json", path)["problems"]]


def test_a_kind_in_a_range_over_many_batches(samples, tmp_path):
    # The range's clock counts every frame once, however the records come in
    # batches and whichever of them a kind leaves out.
    path = tmp_path / "joined.jxnk"
    path.write_bytes((samples / "jxnk-clean.jxnk").read_bytes() * 12)
    with framesift.open(path) as rec:
        for start, end in [(0.0, 10.0), (5.5, 30.25), (40.0, None)]:
            every = list(rec.frames(start_time=start, end_time=end))
            for kind in ("audio", "key"):
                assert list(rec.frames(kind=kind, start_time=start, end_time=end)) == \
                    [f for f in every if kind in (f.media, f.kind)], (start, end, kind)


@pytest.mark.parametrize("name, rate, audio", [(name, rate, audio) for name, _, _, rate, audio in MADE])
def test_info_of_odd_rates_is_the_containers(made, name, rate, audio):
    """The exact rate of the AVI header or of the PES stamps, the audio named
    by the container, the time span in seconds from the first picture."""
    with framesift.open(made / name) as rec:
        info = rec.info
    num, den = map(int, rate.split("/"))
    assert (info["video"]["frame_rates_exact"], info["video"]["frame_rates"]) == ([rate], [round(num / den, 3)])
    assert info["audio"]["codecs"] == [audio]
    assert info["time"]["wall_clock"] is False and info["time"]["first"] is None
    assert info["time"]["start"] == 0.0 and 2.0 < info["time"]["end"] < 2.7  # 2.5 s, and an H.264 delay


def test_iteration_is_frames_and_info_leaves_a_loop_going(samples):
    with framesift.open(samples / "jxmf-clean.jxmf") as rec:
        loop = iter(rec)
        first = next(loop)
        assert len(rec) == 202  # counted on a handle of its own
        rest = list(loop)
        assert [first] + rest == list(rec.frames())
    # Each call parses again and gives the same frames (frame numbers too).
    with framesift.open(samples / "jxnk-clean.jxnk") as rec:
        assert list(rec.frames()) == list(rec.frames())


def _elapsed_rows(path):
    return [(row["offset"], row["elapsed"], row["time"]) for row in tool_json_lines("frames", "--json", path)]


@pytest.mark.parametrize("name", ["jxmf-clean.jxmf", "startcode-clean.sc", "avi-clean.avi", "jxnk-clean.jxnk",
                                  "ps-clean.mpg"] + MADE_NAMES)
def test_ranges_by_seconds_take_the_tools_elapsed(samples, made, name):
    # AVI files by their header's exact rate, with their dropped frames' slots
    # and packed pictures in the slots of their chunks; program streams by
    # their PES stamps.
    path = (made if (made / name).exists() else samples) / name
    rows = _elapsed_rows(path)
    with framesift.open(path) as rec:
        every = list(rec.frames())
        assert len(every) == len(rows)
        # The tool's seconds from the start, the time of the row before for a row without one.
        times, last = [], None
        for _, elapsed, _ in rows:
            last = elapsed if elapsed is not None else last
            times.append(last)
        end_of_all = max(t for t in times if t is not None)
        for start, end in [(1.0, 2.5), (0, 0.2), (end_of_all - 0.1, None), (None, 1.0), (2.0, 2.0), (0.5, 1.7)]:
            # The kinds asked for come after the range: audio is timed by the frames before it.
            for kind in (None, "audio", "key"):
                want = [f for f, t in zip(every, times) if t is not None and (start is None or t >= start)
                        and (end is None or t < end) and (kind is None or kind in (f.media, f.kind))]
                got = list(rec.frames(start_time=start, end_time=end, kind=kind))
                assert got == want and (start == end or got or kind), (start, end, kind)


def test_ranges_by_local_time_and_by_offset(samples):
    path = samples / "jxmf-clean.jxmf"
    with framesift.open(path) as rec:
        every = list(rec.frames())
        dated = [f for f in every if f.time]
        middle = dated[len(dated) // 2].time
        after = [f for f in rec.frames(start_time=middle)]
        assert after and all(f.time is None or f.time >= middle for f in after)
        before = list(rec.frames(end_time=middle))
        assert before + after == every
        span = list(rec.frames(start_time=middle, end_time=middle + datetime.timedelta(seconds=1), kind="key"))
        assert [f.time for f in span] == [f.time for f in dated if f.is_key and middle <= f.time <
                                           middle + datetime.timedelta(seconds=1)]
        lo, hi = every[10].offset, every[20].offset
        assert list(rec.frames(start_offset=lo, end_offset=hi)) == [f for f in every if lo <= f.offset < hi]
        assert list(rec.frames(start_offset=hi, view=True))[0].offset == hi
        with pytest.raises(TypeError):
            rec.frames(start_time=middle, end_time=3.0)
