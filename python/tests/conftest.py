"""Fixtures: the build that made the library and the tool, the sample
recordings its writers make, and the tool's view of them as the independent
reading the package is compared with.

FRAMESIFT_BUILD_DIR names the build (default: build/dev of the source tree);
FRAMESIFT_LIBRARY, when not set, becomes that build's libframesift.so.
"""

import json
import os
import shutil
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("FRAMESIFT_BUILD_DIR", ROOT / "build" / "dev"))
TOOL = BUILD / "tools" / "framesift"
MAKER = BUILD / "tools" / "framesift-make-samples"
os.environ.setdefault("FRAMESIFT_LIBRARY", str(BUILD / "libframesift.so"))

SAMPLES = ["avi-clean.avi", "block-clean.blk", "jxmf-clean.jxmf", "jxmf-damaged.jxmf", "jxnk-clean.jxnk",
           "ps-clean.mpg", "startcode-clean.sc", "startcode-damaged.sc"]


def run_tool(*args, check=True):
    """framesift ARGS: (exit status, standard output)."""
    done = subprocess.run([str(TOOL), *map(str, args)], capture_output=True, text=True)
    if check and done.returncode not in (0, 1):
        raise AssertionError(f"framesift {' '.join(map(str, args))}: {done.returncode} {done.stderr}")
    return done.returncode, done.stdout


def tool_json_lines(*args):
    """One JSON object a line (over an archive the status may be 3)."""
    return [json.loads(line) for line in run_tool(*args, check=False)[1].splitlines() if line]


@pytest.fixture(scope="session")
def samples(tmp_path_factory) -> Path:
    if not MAKER.exists():
        pytest.fail(f"{MAKER} is missing: build the dev preset first")
    folder = tmp_path_factory.mktemp("samples")
    subprocess.run([str(MAKER), str(folder)], check=True, capture_output=True)
    return folder


@pytest.fixture(scope="session")
def archive(samples, tmp_path_factory) -> Path:
    """Every sample, a copy of one in a sub-folder, a program stream of MPEG-2
    video made by ffmpeg (a codec the library does not recognise: a note, no
    damage), one of two audio streams (the second left out: a note), noise
    and an empty file."""
    root = tmp_path_factory.mktemp("archive")
    for name in SAMPLES:
        shutil.copy(samples / name, root / name)
    (root / "sub").mkdir()
    shutil.copy(samples / "jxmf-damaged.jxmf", root / "sub" / "copy.jxmf")
    shutil.copy(ROOT / "tests" / "data" / "ps-mpeg2-176x120.vob", root / "sub" / "mpeg2.vob")
    shutil.copy(ROOT / "tests" / "data" / "corpus" / "ff-vob-two-audio-h264.vob", root / "sub" / "two-audio.vob")
    (root / "sub" / "noise.bin").write_bytes(bytes((i * 37 + 11) % 251 for i in range(5000)))
    (root / "sub" / "empty.bin").write_bytes(b"")
    return root


# Files ffmpeg makes at odd rates and layouts (small: 64x48 mostly, 2.5 s): name,
# the picture source, ffmpeg's arguments, the picture rate and the audio
# codec the container tells.
MADE = [
    ("mjpeg-12.5.avi", "testsrc=size=64x48:rate=12.5", "-c:v mjpeg -c:a pcm_s16le", "25/2", "pcm_s16le"),
    ("mpeg4-7.5.avi", "testsrc=size=64x48:rate=7.5", "-c:v mpeg4 -c:a pcm_alaw", "15/2", "pcm_alaw"),
    ("h264-29.97.avi", "testsrc=size=64x48:rate=30000/1001", "-c:v libx264 -c:a libmp3lame", "30000/1001", "mp3"),
    ("mjpeg-f32.avi", "testsrc=size=64x48:rate=25",  # six channels of floats: WAVE_FORMAT_EXTENSIBLE
     "-c:v mjpeg -ac 6 -c:a pcm_f32le", "25/1", "pcm_f32le"),
    ("mpeg4-dropped.avi", "testsrc=size=64x48:rate=25",  # an empty chunk for each picture left out
     "-vf select=not(mod(n\\,3)) -fps_mode passthrough -c:v mpeg4 -c:a pcm_mulaw", "25/1", "pcm_mulaw"),
    ("mpeg4-bframes-29.97.vob", "testsrc=size=64x48:rate=30000/1001",
     "-c:v mpeg4 -bf 2 -ar 48000 -ac 2 -c:a mp2 -b:a 192k -f vob", "30000/1001", "mp2"),
    ("h264-12.5.vob", "testsrc=size=64x48:rate=12.5", "-c:v libx264 -bf 0 -ar 48000 -c:a mp2 -f vob", "25/2", "mp2"),
    ("h264-23.976.vob", "testsrc=size=176x144:rate=24000/1001", "-c:v libx264 -bf 0 -ar 48000 -c:a mp2 -f vob",
     "24000/1001", "mp2"),
]
# MEncoder's XviD with packed B-frames: a B-VOP in the chunk of the P-VOP
# before it, and a not-coded VOP in the chunk of its slot.
PACKED = "xvid-packed.avi"
MADE_NAMES = [name for name, *_ in MADE] + [PACKED]


@pytest.fixture(scope="session")
def made(tmp_path_factory) -> Path:
    """The files of MADE_NAMES, made once a session."""
    for tool in ("ffmpeg", "mencoder"):
        if not shutil.which(tool):
            pytest.fail(f"{tool} is missing: apt-get install {tool}")
    folder = tmp_path_factory.mktemp("made")
    ffmpeg = ["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i"]
    for name, source, args, *_ in MADE:
        subprocess.run(ffmpeg + [source, "-f", "lavfi", "-i", "sine=sample_rate=8000", "-t", "2.5", *args.split(),
                                 str(folder / name)], check=True)
    raw = folder / "raw.avi"
    subprocess.run(ffmpeg + ["testsrc=size=64x48:rate=25", "-t", "2", "-c:v", "rawvideo", "-pix_fmt", "yuv420p",
                             str(raw)], check=True)
    subprocess.run(["mencoder", "-really-quiet", str(raw), "-ovc", "xvid", "-xvidencopts",
                    "bitrate=300:max_bframes=2:packed", "-nosound", "-ffourcc", "DX50", "-o", str(folder / PACKED)],
                   check=True, capture_output=True)
    raw.unlink()
    return folder


def tool_json(*args):
    """The one (indented) JSON object a command prints."""
    return json.loads(run_tool(*args)[1])
