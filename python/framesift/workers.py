"""The worker processes of :func:`framesift.scan`: ``python -m
framesift._worker`` with the caller's interpreter, fed listed files over a
pipe, one file at a time each. They import the package, never the caller's
main module (as "spawn" and "forkserver" workers do), so a plain script,
standard input, ``python -c`` and a notebook all work; they load the library
the caller loaded.
"""

from __future__ import annotations

import collections
import os
import queue
import subprocess
import sys
import threading
import traceback
from typing import Deque, Iterator, List, Optional, Sequence, Tuple

from . import _library
from ._pipe import receive, send

Item = Tuple[str, Optional[str]]
_IN_FLIGHT = 2  # files sent to a worker ahead of its answers


class WorkerFailed(RuntimeError):
    """A worker process met an exception of the package (its traceback is the message)."""


def _environment() -> dict:
    env = dict(os.environ)
    package_parent = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    env["PYTHONPATH"] = os.pathsep.join(p for p in (package_parent, env.get("PYTHONPATH")) if p)
    env[_library.ENVIRONMENT] = _library.path()
    return env


class _Worker:
    def __init__(self, env: dict) -> None:
        self.env = env
        self.start()

    def start(self) -> None:
        self.process = subprocess.Popen([sys.executable, "-m", "framesift._worker"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, env=self.env, close_fds=True)

    def close(self) -> None:
        """Ends its input (the process ends at it) and lets go of its output."""
        for pipe in (self.process.stdin, self.process.stdout):
            try:
                pipe.close()  # type: ignore[union-attr]
            except OSError:
                pass

    def wait(self) -> None:
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def stop(self) -> None:
        self.close()
        self.wait()


def run(items: Sequence[Item], workers: int) -> Iterator[Tuple[int, object]]:
    """(index, ScanResult) of every item, in the order they finish, from
    ``workers`` processes."""
    from .scan import ScanResult, UNREADABLE

    env = _environment()
    results: "queue.Queue[Tuple[int, object, Optional[str]]]" = queue.Queue()
    lock = threading.Lock()
    pending = iter(range(len(items)))
    stopping = threading.Event()
    pool: List[_Worker] = []

    def next_index() -> Optional[int]:
        with lock:
            return None if stopping.is_set() else next(pending, None)

    def serve(worker: _Worker) -> None:
        try:
            work(worker)
        except BaseException:  # reaches the caller, which would wait for this worker's results
            results.put((-1, None, traceback.format_exc()))

    def work(worker: _Worker) -> None:
        # Two files in flight: the next one waits in the pipe while the worker
        # reads the first, so that a worker never waits for its next file.
        flight: Deque[int] = collections.deque()
        while True:
            while len(flight) < _IN_FLIGHT:
                index = next_index()
                if index is None:
                    break
                try:
                    send(worker.process.stdin, (index, items[index]))  # type: ignore[arg-type]
                except (OSError, ValueError):
                    pass  # a worker that died: told by the answer missing
                flight.append(index)
            if not flight:
                return
            try:
                answer = receive(worker.process.stdout)  # type: ignore[arg-type]
            except (OSError, EOFError, ValueError):
                answer = None
            if answer is None:  # the process died on the first file in flight: say so, and go on with a new one
                if stopping.is_set():
                    return
                worker.stop()
                code = worker.process.returncode
                why = f"the worker process ended ({'signal ' + str(-code) if code < 0 else 'exit status ' + str(code)})"
                index = flight.popleft()
                results.put((index, ScanResult(items[index][0], UNREADABLE, why), None))
                worker.start()
                for index in flight:  # sent to the process that died: again to the new one
                    send(worker.process.stdin, (index, items[index]))  # type: ignore[arg-type]
                continue
            flight.popleft()
            results.put(answer)

    threads = []
    try:
        for _ in range(min(workers, len(items))):
            worker = _Worker(env)
            pool.append(worker)
            thread = threading.Thread(target=serve, args=(worker,), daemon=True)
            thread.start()
            threads.append(thread)
        for _ in range(len(items)):
            index, result, failure = results.get()
            if failure:
                raise WorkerFailed(failure)
            yield index, result
    finally:
        stopping.set()
        for worker in pool:  # every input ended first: the processes end side by side
            worker.close()
        for worker in pool:
            worker.wait()
        for thread in threads:
            thread.join(5)
