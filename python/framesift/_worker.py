"""A worker process of :func:`framesift.scan`: ``python -m framesift._worker``.

It reads work from its standard input and writes results to its standard
output, as pickled messages behind a 4-byte length: ``(index, item)`` in,
``(index, result, error)`` out, where item is a listed file ``(path, why)``,
result its ScanResult and error the text of an exception the scan raised.
Started as a module of the package, it never imports the caller's main
module, so it works from a script without a ``__main__`` guard, from
standard input, ``-c`` and notebooks. It ends at the end of its input.
"""

from __future__ import annotations

import os
import signal
import sys
import traceback

from ._pipe import receive, send

def main() -> None:
    # The parent ends the work (an interrupt reaches it, and it stops us).
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    # Results leave through a descriptor of their own: whatever else writes
    # to standard output goes to standard error.
    out = os.fdopen(os.dup(sys.stdout.fileno()), "wb")
    os.dup2(sys.stderr.fileno(), sys.stdout.fileno())
    source = sys.stdin.buffer
    from .scan import scan_listed

    while True:
        message = receive(source)
        if message is None:
            # The end of the work: out now, without the interpreter's
            # clean-up (every handle is closed; the caller waits for us).
            out.close()
            sys.stderr.flush()
            os._exit(0)
        index, item = message
        try:
            send(out, (index, scan_listed(item), None))
        except Exception:  # a fault of the package: the caller raises it
            send(out, (index, None, traceback.format_exc()))


if __name__ == "__main__":
    main()
