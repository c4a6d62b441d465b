"""framesift.scan with worker processes from every kind of main program: a
script file without a __main__ guard, standard input, -c and a notebook's
cell run by exec; each gives what workers=1 gives, and no worker runs the
caller's main program again."""

import os
import pickle
import subprocess
import sys

import pytest

import framesift

# Appends a line to a marker file each time it runs: a worker that imported
# the main program would add one.
PROGRAM = """\
import os, pickle
import framesift
with open(os.environ["FSX_MARK"], "a") as mark:
    mark.write("ran\\n")
results = framesift.scan([os.environ["FSX_ARCHIVE"]], workers=3)
with open(os.environ["FSX_OUT"], "wb") as out:
    pickle.dump(results, out)
"""

# A notebook runs each cell with exec in a main module that has no file.
CELL = "import sys; exec(compile(sys.stdin.read(), '<cell 1>', 'exec'), {'__name__': '__main__'})"


@pytest.mark.parametrize("how", ["script", "stdin", "-c", "notebook"])
def test_workers_from_any_main_program_give_the_results_of_one(archive, tmp_path, how):
    script = tmp_path / "scan_archive.py"
    script.write_text(PROGRAM)
    args = {"script": [str(script)], "stdin": ["-"], "-c": ["-c", PROGRAM], "notebook": ["-c", CELL]}[how]
    env = dict(os.environ, FSX_ARCHIVE=str(archive), FSX_OUT=str(tmp_path / "out.pickle"),
               FSX_MARK=str(tmp_path / "mark"))
    # From another folder, so that the package is found as a user finds it.
    done = subprocess.run([sys.executable, *args], input=PROGRAM if how in ("stdin", "notebook") else None,
                          capture_output=True, text=True, env=env, cwd=tmp_path, timeout=120)
    assert done.returncode == 0, done.stderr
    assert "bootstrapping" not in done.stderr and "BrokenProcessPool" not in done.stderr
    with open(tmp_path / "out.pickle", "rb") as f:
        results = pickle.load(f)
    assert results == framesift.scan([archive], workers=1)
    assert (tmp_path / "mark").read_text() == "ran\n"


def test_scan_iter_yields_every_file_once_with_progress(archive):
    one = framesift.scan([archive], workers=1)
    seen = []
    got = list(framesift.scan_iter([archive], workers=3, progress=lambda done, total, r: seen.append((done, total))))
    assert sorted(got, key=lambda r: r.path) == one
    assert seen == [(i + 1, len(one)) for i in range(len(one))]


def test_a_worker_that_dies_costs_its_file_only(archive, monkeypatch, tmp_path):
    # A worker that ends on the file named in FSX_DIE: that file is reported,
    # the others come from a new worker.
    hook = tmp_path / "sitecustomize.py"
    hook.write_text("import importlib, os\n"
                    "s = importlib.import_module('framesift.scan')\n"
                    "die = os.environ.get('FSX_DIE')\n"
                    "real = s.scan_listed\n"
                    "def listed(item):\n"
                    "    if item[0] == die: os._exit(7)\n"
                    "    return real(item)\n"
                    "s.scan_listed = listed\n")
    victim = str(archive / "jxmf-clean.jxmf")
    monkeypatch.setenv("FSX_DIE", victim)
    monkeypatch.setenv("PYTHONPATH", os.pathsep.join([str(tmp_path), os.environ.get("PYTHONPATH", "")]))
    results = framesift.scan([archive], workers=2)
    one = framesift.scan([archive], workers=1)
    assert [r for r in results if r.path != victim] == [r for r in one if r.path != victim]
    assert [(r.status, r.error) for r in results if r.path == victim] == \
        [(3, "the worker process ended (exit status 7)")]
