"""A recording's summary in the layout of ``framesift info --json``: the same
keys in the same order, the same names of formats and codecs, and the same
figures (a test compares them on every sample and corpus file). Every name
and every key of the tool's summary is made here.

    >>> framesift.open("samples/jxmf-clean.jxmf").info["frames"]["total"]
    202
"""

from __future__ import annotations

from typing import Any, Dict, Iterable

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


def info_json(path: str, size: int, s: Summary) -> Dict[str, Any]:
    """What ``framesift info --json PATH`` prints for the summary of the file."""
    title = format_title(s.stream_type, s.avi)
    codecs = sorted({codec_name(MEDIA_VIDEO, 0, c, f, s.avi) for c, f in s.video_codecs})
    if s.avi and codecs:
        title += " (" + ", ".join(codecs) + ")"
    time = None
    if s.first is not None and s.last is not None:
        first = s.first[21] * 1000 + s.first[22]
        last = s.last[21] * 1000 + s.last[22]
        time = {"first": frame_time(s.first), "last": frame_time(s.last), "seconds": (last - first) / 1000.0}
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
        "video": {"codecs": codecs, "sizes": _sorted_sizes(s.sizes), "frame_rates": sorted(s.rates),
                  "bytes": s.video_bytes},
        "audio": {"codecs": sorted({codec_name(MEDIA_AUDIO, 0, c, 0, s.avi) for c in s.audio_codecs}),
                  "sample_rates": sorted(s.sample_rates),
                  "bits_per_sample": sorted(s.bits), "channels": sorted(s.channels), "bytes": s.audio_bytes},
        "time": time,
        "damage": {"bytes": s.damaged_bytes, "flagged_frames": s.flagged_frames, "problems": problems - notes,
                   "notes": notes},
    }
