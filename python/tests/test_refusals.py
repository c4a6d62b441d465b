"""Files refused before the library sees them, as a Python user expects them
and as the tool words them: missing, a folder, no permission, a FIFO (at
once, with or without a writer), no format in the first 128 KiB; in open(),
scan_file() and scan()."""

import errno
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

import pytest

import framesift
from conftest import ROOT, tool_json_lines

FIFO = "cannot read: is a FIFO, not a regular file"


@pytest.fixture
def no_hang():
    """Fails the test instead of waiting forever."""
    def stop(*_):
        raise TimeoutError("blocked")
    old = signal.signal(signal.SIGALRM, stop)
    signal.alarm(10)
    yield
    signal.alarm(0)
    signal.signal(signal.SIGALRM, old)


@pytest.fixture
def fifo(tmp_path):
    path = tmp_path / "live.jxmf"
    os.mkfifo(path)
    return path


def test_missing_folder_and_fifo_are_the_oserrors_python_expects(samples, tmp_path, fifo, no_hang):
    cases = [
        (tmp_path / "missing.jxmf", framesift.FileMissing, FileNotFoundError, errno.ENOENT,
         "cannot open: No such file or directory"),
        (tmp_path, framesift.IsAFolder, IsADirectoryError, errno.EISDIR, "cannot read: is a directory"),
        (fifo, framesift.NotAFile, OSError, errno.EINVAL, FIFO),
    ]
    for path, kind, python, number, cause in cases:
        with pytest.raises(kind) as e:
            framesift.open(path)
        assert isinstance(e.value, python) and isinstance(e.value, framesift.FramesiftError)
        assert (e.value.errno, e.value.filename, e.value.cause, e.value.code) == (number, str(path), cause, -13)
        assert e.value.meaning == framesift.errors.MEANINGS[-13] and str(e.value) == f"{path}: {cause}"
        assert framesift.scan_file(path) == framesift.ScanResult(str(path), 3, cause)
    assert issubclass(framesift.LibraryNotFound, framesift.FramesiftError)


def test_a_fifo_with_a_writer_is_refused_at_once(fifo, no_hang):
    # A writer that holds the FIFO open and says nothing.
    writer = threading.Thread(target=lambda: open(fifo, "wb").close(), daemon=True)
    writer.start()
    held = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)  # lets the writer's open go through
    try:
        for call in (framesift.scan_file, lambda p: framesift.scan([p], workers=1)[0],
                     lambda p: framesift.scan([p], workers=2)[0]):
            assert call(fifo) == framesift.ScanResult(str(fifo), 3, FIFO)
        with pytest.raises(framesift.NotAFile):
            framesift.open(fifo)
    finally:
        writer.join(5)
        os.close(held)


def test_scan_names_each_cause_as_the_tool_does(samples, tmp_path, fifo, no_hang):
    folder = tmp_path / "archive"
    folder.mkdir()
    shutil.copy(samples / "jxmf-clean.jxmf", folder / "a.jxmf")
    os.mkfifo(folder / "b.fifo")  # not a regular file: a folder's listing passes it over
    given = [folder, fifo, tmp_path / "gone.jxmf"]
    results = framesift.scan(given, workers=1)
    assert [(r.path, r.status, r.error) for r in results] == [
        (str(folder / "a.jxmf"), 0, None), (str(fifo), 3, FIFO),
        (str(tmp_path / "gone.jxmf"), 3, "cannot open: No such file or directory")]
    # The tool's archive run lists the same files with the same words.
    tool = tool_json_lines("check", "--json", folder, tmp_path / "gone.jxmf")
    assert [(t["file"], t["status"], t.get("error")) for t in tool] == \
        [(r.path, r.status, r.error) for r in results if r.path != str(fifo)]


def _as_nobody():
    os.setgid(65534)
    os.setuid(65534)


def test_no_permission_is_a_permission_error(samples):
    # As root every file is readable: the check runs as nobody then.
    folder = tempfile.mkdtemp(prefix="framesift-perm-")
    try:
        os.chmod(folder, 0o755)
        path = os.path.join(folder, "secret.jxmf")
        shutil.copy(samples / "jxmf-clean.jxmf", path)
        os.chmod(path, 0)
        script = ("import framesift, sys\n"
                  "try:\n    framesift.walk(sys.argv[1])\n"
                  "except PermissionError as e:\n"
                  "    assert isinstance(e, framesift.NoPermission) and e.code == 1, e\n"
                  "else:\n    raise SystemExit('the walk read it')\n"
                  "try:\n    framesift.open(sys.argv[1])\n"
                  "except PermissionError as e:\n"
                  "    assert isinstance(e, framesift.NoPermission) and e.code == -13, e\n"
                  "    print(e.cause, framesift.scan_file(sys.argv[1]).error, sep='|')\n")
        env = dict(os.environ, PYTHONPATH=str(ROOT / "python"))
        as_root = os.geteuid() == 0
        if as_root:
            try:
                pwd.getpwuid(65534)
            except KeyError:
                pytest.skip("no user nobody to drop to")
        done = subprocess.run([sys.executable, "-c", script, path], capture_output=True, text=True, env=env,
                              preexec_fn=_as_nobody if as_root else None, timeout=60)
        assert done.returncode == 0, done.stderr
        assert done.stdout.strip() == "cannot open: Permission denied|cannot open: Permission denied"
    finally:
        shutil.rmtree(folder, ignore_errors=True)
