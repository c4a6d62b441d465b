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
    damage), noise and an empty file."""
    root = tmp_path_factory.mktemp("archive")
    for name in SAMPLES:
        shutil.copy(samples / name, root / name)
    (root / "sub").mkdir()
    shutil.copy(samples / "jxmf-damaged.jxmf", root / "sub" / "copy.jxmf")
    shutil.copy(ROOT / "tests" / "data" / "ps-mpeg2-176x120.vob", root / "sub" / "mpeg2.vob")
    (root / "sub" / "noise.bin").write_bytes(bytes((i * 37 + 11) % 251 for i in range(5000)))
    (root / "sub" / "empty.bin").write_bytes(b"")
    return root


def tool_json(*args):
    """The one (indented) JSON object a command prints."""
    return json.loads(run_tool(*args)[1])
