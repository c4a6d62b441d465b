"""Whole archives: framesift.scan gives per file what the tool's check and
info (over the same folder, several files at a time) give, in the same order
(framesift.dask.scan on a cluster: test_remote.py)."""

import framesift
from conftest import tool_json_lines


def check_view(r):
    """A scan record in the terms of framesift check --json."""
    if r.status == 3:
        return {"file": r.path, "status": 3, "error": r.error}
    return {"file": r.path, "status": r.status, "format": r.format, "clean": r.clean,
            "damaged_bytes": r.damaged_bytes,
            "problems": [{"offset": p.offset, "length": p.length, "kind": p.kind, "detail": p.detail,
                          "flags": p.flags, "flag_names": p.flag_names, "note": p.note} for p in r.problems]}


def stamp(t):
    return t.isoformat(sep=" ", timespec="milliseconds") if t else None


def test_scan_is_what_the_tool_checks_and_counts(archive):
    results = framesift.scan([archive], workers=1)
    checked = tool_json_lines("check", "--json", "-j", "4", archive)
    assert [check_view(r) for r in results] == checked
    info = {row["file"]: row for row in tool_json_lines("info", "--json", "-j", "4", archive)}
    for r in results:
        row = info[r.path]
        if r.status == 3:
            assert row["status"] == 3
            continue
        frames = row["frames"]
        assert (r.frames, r.video, r.audio, r.aux, r.damaged) == \
            (frames["total"], frames["video"], frames["audio"], frames["aux"], frames["damaged"])
        assert (r.size, r.stream_type, r.flagged_frames) == (row["size"], row["stream_type"],
                                                             row["damage"]["flagged_frames"])
        assert (r.video_bytes, r.audio_bytes) == (row["video"]["bytes"], row["audio"]["bytes"])
        # No date where the recording has none (AVI, JXNK, program streams), as the tool shows it.
        time = row["time"] or {}
        assert (stamp(r.first_time), stamp(r.last_time)) == (time.get("first"), time.get("last"))
    assert {r.path.rsplit("/", 1)[1]: r.error for r in results if r.status == 3} == \
        {"noise.bin": "format not recognised", "empty.bin": "empty input"}


def test_workers_and_listing(archive, tmp_path):
    one = framesift.scan(archive, workers=1)
    assert framesift.scan([archive], workers=3) == one
    missing = tmp_path / "gone"
    listed = framesift.list_files([archive / "jxmf-clean.jxmf", missing, archive])
    assert listed[0] == (str(archive / "jxmf-clean.jxmf"), None)
    assert listed[1] == (str(missing), "cannot open: No such file or directory")
    assert [p for p, _ in listed[2:]] == [r.path for r in one]
    assert framesift.scan_file(archive / "jxmf-damaged.jxmf") == one[[r.path for r in one].index(
        str(archive / "jxmf-damaged.jxmf"))]
