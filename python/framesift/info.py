"""A recording's summary in the layout of ``framesift info --json``: the same
keys in the same order, the same names of formats and codecs, and the same
figures (a test compares them on every sample and corpus file, and on files
ffmpeg makes at odd rates). Every name and every key of the tool's summary
is made here (the rules of tools/cli/Summary.cpp and Names.cpp), over the
frames' records and what :mod:`framesift.container` reads of the container
(exact picture rates, the audio's format, time from PES stamps).

    >>> framesift.open("samples/jxmf-clean.jxmf").info["frames"]["total"]
    202
"""

from __future__ import annotations

from typing import Any, Dict, Iterable, List, Optional

from .container import ContainerReading, Rate, has_wall_clock, to_milliseconds
from .frame import MEDIA_AUDIO, MEDIA_AUX, MEDIA_VIDEO, NO_PAYLOAD
from .summary import Summary, frame_time

_NAMES = {1: "avi", 3: "jxnk", 4: "start-code", 5: "block", 7: "mpeg-ps", 8: "jxmf"}
_TITLES = {3: "JXNK frames", 4: "start-code frames (00 00 01 F0..FE)", 5: "block stream (00 00 01 F2)",
           7: "MPEG-2 program stream", 8: "JXMF frames"}


def format_name(stream_type: int, avi: bool) -> str:
    """Short stable name of a stream type ("jxmf", "start-code", "avi", ...)."""
    if avi:
        return "avi"
    return _NAMES.get(stream_type, f"type-{stream_type}" if stream_type else "unknown")


def format_title(stream_type: int, avi: bool) -> str:
    """The format in words ("JXMF frames", "AVI")."""
    if avi or stream_type == 1:
        return "AVI"
    return _TITLES.get(stream_type, format_name(stream_type, avi))


def codec_name(media: int, sub: int, codec: int, flags: int, avi: bool) -> str:
    """The frame's codec in the tool's words ("h264", "mpeg4", "mjpeg", "audio-14", ...)."""
    if media == MEDIA_VIDEO:
        if flags & 0x400 and flags != NO_PAYLOAD:
            return "unknown"  # the number is only a placeholder
        names = {1: "mpeg4", 2: "vendor-2", 3: "mjpeg" if avi else "vendor-3", 4: "h264", 5: "unknown"}
        return names.get(codec, f"video-{codec}")
    if media == MEDIA_AUDIO:
        return f"audio-{codec}"
    if media == MEDIA_AUX and sub == 5:
        return "jpeg"
    return "-"


def _sorted_sizes(sizes: Iterable) -> list:
    return sorted(f"{w}x{h}" for w, h in sizes)


def _rates(s: Summary, reading: ContainerReading) -> List[Rate]:
    """The picture rates: the container's, else the records' (none for a
    program stream whose stamps give no rate: the library's probed numbers
    are no rate of the stream)."""
    container = reading.video_rate()
    if container.known:
        return [container]
    if reading.program is not None:
        return []
    return sorted(Rate(r, 1) for r in s.rates)


def _audio(s: Summary, reading: ContainerReading) -> Dict[str, Any]:
    """The audio as the container tells it, where it does, over the records'."""
    a = reading.container_audio()
    if a is not None and s.audio:
        return {"codecs": [a.codec], "sample_rates": [a.sample_rate] if a.sample_rate else [],
                "bits_per_sample": [a.bits_per_sample] if a.bits_per_sample else [],
                "channels": [a.channels] if a.channels else [], "bit_rates": [a.bit_rate] if a.bit_rate else [],
                "bytes": s.audio_bytes}
    return {"codecs": sorted({codec_name(MEDIA_AUDIO, 0, c, 0, s.avi) for c in s.audio_codecs}),
            "sample_rates": sorted(s.sample_rates), "bits_per_sample": sorted(s.bits),
            "channels": sorted(s.channels), "bit_rates": [], "bytes": s.audio_bytes}


def _time(s: Summary, reading: ContainerReading) -> Optional[Dict[str, Any]]:
    """The time span: the dated frames' (wall clock), else the seconds of the
    video frames from the start; None when there is none."""
    if has_wall_clock(s.stream_type, s.avi):
        if s.first is None or s.last is None:
            return None
        first = s.first[21] * 1000 + s.first[22]
        last = s.last[21] * 1000 + s.last[22]
        seconds = to_milliseconds((last - first) / 1000.0)
        return {"wall_clock": True, "first": frame_time(s.first), "last": frame_time(s.last), "start": 0.0,
                "end": seconds, "seconds": seconds}
    if reading.start is None or reading.end is None:
        return None
    return {"wall_clock": False, "first": None, "last": None, "start": to_milliseconds(reading.start),
            "end": to_milliseconds(reading.end), "seconds": to_milliseconds(reading.end - reading.start)}


def info_json(path: str, size: int, s: Summary) -> Dict[str, Any]:
    """What ``framesift info --json PATH`` prints for the summary of the file
    (made with a :class:`ContainerReading` of the file's bytes)."""
    reading = s.reading
    assert reading is not None, "a summary for info is made with the container reading"
    title = format_title(s.stream_type, s.avi)
    if s.stream_type == 7 and reading.mpeg1_system:
        title = "MPEG-1 system stream"
    codecs = sorted({codec_name(MEDIA_VIDEO, 0, c, f, s.avi) for c, f in s.video_codecs})
    if s.avi and codecs:
        title += " (" + ", ".join(codecs) + ")"
    rates = _rates(s, reading)
    problems = len(s.problems)
    notes = s.notes
    return {
        "file": path,
        "size": size,
        "format": format_name(s.stream_type, s.avi),
        "format_title": title,
        "stream_type": s.stream_type,
        "frames": {"total": s.frames, "video": s.video, "audio": s.audio, "aux": s.aux, "damaged": s.damaged,
                   "kinds": s.kind_counts()},
        "video": {"codecs": codecs, "sizes": _sorted_sizes(s.sizes), "frame_rates": [r.rounded() for r in rates],
                  "frame_rates_exact": [r.fraction() for r in rates], "bytes": s.video_bytes},
        "audio": _audio(s, reading),
        "time": _time(s, reading),
        "damage": {"bytes": s.damaged_bytes, "flagged_frames": s.flagged_frames, "problems": problems - notes,
                   "notes": notes},
        "notes": [{"offset": p.offset, "kind": p.kind, "detail": p.detail} for p in s.problems if p.note],
    }
