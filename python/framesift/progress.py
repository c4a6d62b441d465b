"""Progress of a long scan: ``progress=True`` writes one line on standard
error (rewritten in place on a terminal, every 10% otherwise); a callable
is called as ``progress(done, total, result)`` after each file."""

from __future__ import annotations

import sys
import time
from typing import Callable, Optional, Union

Progress = Union[None, bool, Callable[[int, int, object], object]]


class Reporter:
    def __init__(self, progress: Progress, total: int) -> None:
        self.total = total
        self.done = 0
        self.damaged = 0
        self.unreadable = 0
        self.call = progress if callable(progress) else None
        self.line = progress is True
        self.terminal = self.line and sys.stderr.isatty()
        self.shown = -1
        self.last = 0.0

    def __call__(self, result) -> None:
        self.done += 1
        status = getattr(result, "status", 0)
        self.damaged += status == 1
        self.unreadable += status == 3
        if self.call is not None:
            self.call(self.done, self.total, result)
        if not self.line:
            return
        now = time.monotonic()
        tenth = self.done * 10 // max(self.total, 1)
        if self.terminal and (now - self.last >= 0.2 or self.done == self.total):
            self.last = now
            end = "\n" if self.done == self.total else ""
            sys.stderr.write(f"\r{self.text()}{end}")
            sys.stderr.flush()
        elif not self.terminal and tenth != self.shown:
            self.shown = tenth
            sys.stderr.write(self.text() + "\n")

    def text(self) -> str:
        return (f"scanned {self.done}/{self.total} files: {self.damaged} damaged, "
                f"{self.unreadable} unreadable or not recognised")


def reporter(progress: Progress, total: int) -> Optional[Reporter]:
    return Reporter(progress, total) if progress else None
