"""Archives that are not on a shared disk: fsspec URLs (http:// from a local
http.server, memory://, file://) scanned in this process, by worker
processes and by a Dask cluster of a scheduler and two workers started as
processes of their own on loopback ports with this interpreter; the results
equal the local scan on every sample and corpus file."""

import functools
import http.server
import shutil
import socket
import subprocess
import sys
import threading
import time

import pytest

import framesift
from conftest import SAMPLES
from test_recording import CORPUS

fsspec = pytest.importorskip("fsspec")


@pytest.fixture(scope="module")
def files(samples, tmp_path_factory):
    """Every sample and corpus file, and one in a sub-folder."""
    root = tmp_path_factory.mktemp("remote")
    for path in [samples / name for name in SAMPLES] + CORPUS:
        shutil.copy(path, root / path.name)
    (root / "sub").mkdir()
    shutil.copy(samples / "jxmf-damaged.jxmf", root / "sub" / "again.jxmf")
    return root


@pytest.fixture(scope="module")
def local(files):
    return framesift.scan([files], workers=1)


def as_local(results, prefix, files):
    """The results with the URL prefix turned into the local folder."""
    out = []
    for r in results:
        assert r.path.startswith(prefix), r.path
        r.path = str(files) + "/" + r.path[len(prefix):]
        out.append(r)
    return out


@pytest.fixture(scope="module")
def web(files):
    """An http.server of the folder on 127.0.0.1."""
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=str(files))
    handler.log_message = lambda *a: None
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    yield f"http://127.0.0.1:{server.server_address[1]}/"
    server.shutdown()
    server.server_close()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    """A scheduler and two workers, each a process of its own started with
    this interpreter (Debian's dask-worker script would run another)."""
    distributed = pytest.importorskip("distributed")
    work = tmp_path_factory.mktemp("cluster")
    port = free_port()
    address = f"tcp://127.0.0.1:{port}"
    common = ["--no-dashboard"]
    procs = [subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
                               "--port", str(port), *common], cwd=work, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)]
    for i in range(2):
        procs.append(subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_worker", address, "--host",
                                       "127.0.0.1", "--nthreads", "1", "--no-nanny", "--name", f"w{i}", *common],
                                      cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    client = None
    try:
        deadline = time.monotonic() + 60
        while client is None:
            try:
                client = distributed.Client(address, timeout=5)
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.2)
        client.wait_for_workers(2, timeout=60)
        yield client
    finally:
        if client is not None:
            client.close()
        for p in procs:
            p.terminate()
        for p in procs:
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()


def test_http_in_this_process_and_by_workers(files, local, web):
    for workers in (1, 3):
        assert as_local(framesift.scan([web], workers=workers), web, files) == local


def test_dask_cluster_of_separate_processes(files, local, web, cluster):
    import framesift.dask

    assert len(cluster.scheduler_info()["workers"]) == 2
    # Local paths (the workers share this disk) and http:// (they do not need to).
    assert framesift.dask.scan([files], cluster.scheduler.address, batch=3) == local
    assert as_local(framesift.dask.scan([web], cluster, batch=4), web, files) == local
    seen = []
    done = list(framesift.dask.scan_iter([files], cluster, batch=2,
                                         progress=lambda n, total, r: seen.append((n, total))))
    assert sorted(done, key=lambda r: r.path) == local
    assert seen == [(i + 1, len(local)) for i in range(len(local))]


def test_memory_and_file_urls(files, local):
    distributed = pytest.importorskip("distributed")
    import framesift.dask

    memory = fsspec.filesystem("memory")
    for path in files.rglob("*"):
        if path.is_file():
            memory.pipe(f"/archive/{path.relative_to(files)}", path.read_bytes())
    # memory:// lives in this process: scan keeps the work here whatever the workers.
    assert as_local(framesift.scan(["memory://archive/"], workers=4), "memory:///archive/", files) == local
    with distributed.Client(processes=False, n_workers=2, threads_per_worker=1, dashboard_address=":0") as client:
        assert as_local(framesift.dask.scan(["memory://archive/"], client), "memory:///archive/", files) == local
    url = f"file://{files}"
    assert as_local(framesift.scan([url], workers=2), f"file://{files}/", files) == local
    assert framesift.scan([f"{url}/missing.jxmf"])[0].error == "cannot open: No such file or directory"


def test_to_dataframe(local):
    pandas = pytest.importorskip("pandas")
    table = framesift.to_dataframe(local)
    assert list(table.columns) == ["path", "status", "error", "format", "frames", "video", "audio", "damaged_bytes",
                                   "problems", "first_time", "last_time"]
    assert list(table["path"]) == [r.path for r in local] and list(table["frames"]) == [r.frames for r in local]
    row = table[table["path"].str.endswith("jxmf-damaged.jxmf")].iloc[0]
    r = next(r for r in local if r.path.endswith("/jxmf-damaged.jxmf"))
    assert (row["status"], row["damaged_bytes"], row["problems"]) == (1, r.damaged_bytes, len(r.problems))
    assert row["first_time"] == pandas.Timestamp(r.first_time)
    assert pandas.isna(table[table["path"].str.endswith("avi-clean.avi")].iloc[0]["first_time"])
