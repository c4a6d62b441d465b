"""A recording is a collection of its frames: iteration, len, ranges by time
and by offset, and rec.info equal to framesift info --json on every sample
and corpus file."""

import datetime

import pytest

import framesift
from conftest import ROOT, SAMPLES, tool_json, tool_json_lines

CORPUS = sorted(p for p in (ROOT / "tests" / "data" / "corpus").iterdir() if p.suffix in (".avi", ".vob", ".mpg"))
CORPUS += sorted((ROOT / "tests" / "data").glob("*.vob"))


def every_file(samples):
    return [samples / name for name in SAMPLES] + CORPUS


def test_info_is_the_tools_on_every_sample_and_corpus_file(samples):
    for path in every_file(samples):
        with framesift.open(path) as rec:
            assert rec.info == tool_json("info", "--json", path), path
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


@pytest.mark.parametrize("name", ["jxmf-clean.jxmf", "startcode-clean.sc", "avi-clean.avi", "jxnk-clean.jxnk"])
def test_ranges_by_seconds_take_the_tools_elapsed(samples, name):
    path = samples / name
    rows = _elapsed_rows(path)
    with framesift.open(path) as rec:
        every = list(rec.frames())
        assert len(every) == len(rows)
        # The tool's seconds from the start, the time of the row before for a row without one.
        times, last = [], None
        for _, elapsed, _ in rows:
            last = elapsed if elapsed is not None else last
            times.append(last)
        for start, end in [(1.0, 2.5), (0, 0.2), (3.9, None), (None, 1.0), (2.0, 2.0)]:
            want = [f for f, t in zip(every, times) if t is not None and (start is None or t >= start)
                    and (end is None or t < end)]
            got = list(rec.frames(start_time=start, end_time=end))
            assert got == want and (start == end or got), (start, end)
            # A kind as well: the seconds are still counted over every frame.
            assert list(rec.frames(kind="audio", start_time=start, end_time=end)) == \
                [f for f in want if f.kind == "audio"], (start, end)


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
